/*
 * Plays the host for one stream and returns each result as packed NV12, so that clips compare byte
 * by byte. The constructor prepares the input buffers and one output buffer; Start goes from init
 * through scratch to open, and each Step loads the sets, processes and unpacks. The calls share
 * that output buffer, so Output must copy it before the next Process.
 */
#include "tests/service/stream_fixture.h"

#include "morza/runtime/memory.h"

namespace test {
namespace {

// Calls `visit(row, packed_row)` for every row of luma and of chroma.
template <class Byte, class Visit>
void ForEachRow(const host::Frame& frame, Byte* packed, Visit visit) {
  const auto [width, height] = frame.size();
  for (uint32_t y = 0; y < height * 3 / 2; ++y) {
    const uint32_t line = y < height ? y : frame.scanlines() + y - height;
    visit(bv::Row(frame.luma(), frame.stride(), line), packed + y * width);
  }
}

}  // namespace

Clip NoiseClip(Size size, uint32_t frames) {
  Clip clip(frames, Pixels(size.Area() * 3 / 2));
  for (uint32_t i = 0; i < frames; ++i) FillRandom(clip[i], i);
  return clip;
}

std::vector<size_t> Differences(const Clip& a, const Clip& b) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // Positions past the end of the shorter clip count as differences, so a lost last frame shows.
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) positions.push_back(i);
  }
  return positions;
}

Stream::Stream(const Clip& clip, Size in_size, Size out_size, Layout layout)
    : layout_(layout), codec_(out_size), out_frame_(out_size) {
  in_port = host::Frame(in_size).Port(layout == Layout::kMosa);
  out_port = out_frame_.Port(layout == Layout::kMosa);
  for (const Pixels& pixels : clip) {
    // A deque leaves its elements in place as it grows, so buffers already lent stay valid.
    const host::Frame& frame = in_frames_.emplace_back(in_size);
    ForEachRow(frame, pixels.data(), [&](uint8_t* row, const uint8_t* packed) {
      std::copy_n(packed, in_size.width, row);
    });
    lent_in_.push_back(Lend(frame, in_port));
  }
  lent_out_ = Lend(out_frame_, out_port);
}

Stream::~Stream() {
  if (!ctx) return;
  EXPECT_EQ(Close(), TELVO_SVC_OK);
  EXPECT_EQ(UnsetScratch(), TELVO_SVC_OK);
  EXPECT_EQ(Deinit(), TELVO_SVC_OK);
}

telvo_buf_t Stream::Lend(const host::Frame& frame, const telvo_port_params_t& port) {
  if (layout_ == Layout::kLinear) return frame.buf();
  telvo_buf_attr_t attr;
  EXPECT_EQ(telvo_get_buffer_attributes(&attr, port), BV_OK);
  const host::Memory& memory = compressed_.emplace_back(host::BufferSize(attr));
  codec_.Encode(frame, memory.data());
  return memory.buf();
}

telvo_status_t Stream::Init() {
  if (const telvo_status_t status = telvo_svc_init_morza(&ctx, 0)) return status;
  // A later Init reuses the scratch list, with any changes a test made to it.
  if (!scratch.empty()) return TELVO_SVC_OK;

  std::vector<uint32_t> lens(telvo_svc_get_scratch_bufs_req_morza(ctx));
  telvo_svc_get_scratch_bufs_len_morza(ctx, lens.data());
  for (const uint32_t len : lens) {
    // The small buffers come as a descriptor alone, for the library to map.
    const Buffer& buffer = scratch_buffers_.emplace_back(len);
    scratch.push_back(
        {.fd = buffer.fd(), .addr = len < 65536 ? nullptr : buffer.data(), .len = len});
  }
  return TELVO_SVC_OK;
}

telvo_status_t Stream::SetScratch() {
  return telvo_svc_set_scratch_bufs_morza(ctx, scratch.data());
}

telvo_status_t Stream::Tune(Tunable id, uint32_t value) {
  // One record: the record count, the tunable, the number of value words, the value.
  // Tune(kEvalFramerate, 3) sends {1, 3, 1, 3}.
  const uint32_t words[] = {1, id, 1, value};
  return telvo_svc_apply_tuning_params_frombuff_morza(ctx, words, sizeof words);
}

void Stream::Load(size_t k) {
  const bool paired = k + 1 < lent_in_.size();
  in_bufs[0] = lent_in_[k];
  // The set counts two buffers even for the last frame, with a zeroed descriptor for the missing
  // next one: in a clip of three, Load(2) gives frame 2 and an empty buffer.
  in_bufs[1] = paired ? lent_in_[k + 1] : telvo_buf_t{};
  in = {in_port.width, in_port.height, in_port.color_fmt};
  EXPECT_EQ(telvo_get_buffer_attributes(&in.attrs[0], in_port), BV_OK);
  in.bufs = in_bufs;
  in.num_bufs = 2;
  out_bufs[0] = lent_out_;
  out = {.bufs = out_bufs, .num_bufs = 1};
}

telvo_status_t Stream::Process() {
  const telvo_status_t status = telvo_svc_process_morza(ctx, &ctrl, &state, 0, &in, &out, &report);
  // A refused call leaves its control update pending for the next one.
  if (status == TELVO_SVC_OK) ctrl.update = false;
  return status;
}

Pixels Stream::Output() {
  if (layout_ == Layout::kMosa) codec_.Decode(lent_out_.addr, out_frame_);
  const Size size = out_frame_.size();
  Pixels pixels(size.Area() * 3 / 2);
  ForEachRow(out_frame_, pixels.data(),
             [&](const uint8_t* row, uint8_t* packed) { std::copy_n(row, size.width, packed); });
  return pixels;
}

void Stream::Start() {
  ASSERT_EQ(Init(), TELVO_SVC_OK);
  ASSERT_EQ(SetScratch(), TELVO_SVC_OK);
  ASSERT_EQ(Open(), TELVO_SVC_OK);
}

Pixels Stream::Step(size_t k) {
  Load(k);
  // A failure is reported without stopping, so Run goes on to the later frames.
  EXPECT_EQ(Process(), TELVO_SVC_OK) << "Call " << k;
  return Output();
}

Clip Stream::Run(size_t first) {
  Clip clip;
  for (size_t k = first; k < lent_in_.size(); ++k) clip.push_back(Step(k));
  return clip;
}

}  // namespace test
