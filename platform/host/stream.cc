#include "platform/host/stream.h"

#include <exception>
#include <future>
#include <utility>

#include "platform/host/error.h"

namespace host {
namespace {

constexpr Size kSmallestMosa = {32, 16};

// The library's own refusals do not name their limits, so the known ones are checked first.
Size Checked(Size size, const Options& options) {
  const Scale& scale = options.scale;
  if (size.width > scale.largest_input.width || size.height > scale.largest_input.height) {
    Fail("a frame of ", size, " is too large: --scale ", scale.name, " takes at most ",
         scale.largest_input);
  }
  if (size.width % scale.multiple != 0 || size.height % scale.multiple != 0) {
    Fail("a frame of ", size, " does not suit --scale ", scale.name,
         ": its width and height must be multiples of ", scale.multiple);
  }
  if (options.mosa && (size.width < kSmallestMosa.width || size.height < kSmallestMosa.height)) {
    Fail("a frame of ", size, " is too small: --layout mosa takes at least ", kSmallestMosa);
  }
  return size;
}

void Expect(telvo_status_t status, const char* step) {
  if (status != TELVO_SVC_OK) Fail("the library failed to ", step, " (0x", std::hex, status, ")");
}

}  // namespace

Stream::Slot::Slot(const Plugin& plugin, Size size, bool mosa)
    : frame(size), port(frame.Port(mosa)) {
  Expect(plugin.get_buffer_attributes(&attr, port), "describe a buffer");
  if (mosa) compressed.emplace(BufferSize(attr));
}

Stream::Stream(const Plugin& plugin, const Options& options, Size input)
    : plugin_(plugin),
      options_(options),
      in_size_(Checked(input, options)),
      out_size_(options.scale.Apply(input)),
      in_{{plugin, in_size_, options.mosa},
          {plugin, in_size_, options.mosa},
          {plugin, in_size_, options.mosa}},
      out_{{plugin, out_size_, options.mosa}, {plugin, out_size_, options.mosa}},
      ctx_(Init()),
      lent_(LendScratch()),
      opened_(Open()),
      ctrl_{.update = true, .mode = options.mode, .level = options.level} {
  if (options.mosa) codec_.emplace(out_size_);
  if (options.tunings.empty()) return;
  const std::vector<uint32_t> words = EncodeTunings(options.tunings, plugin.Tunables());
  Expect(plugin.apply_tuning_params(ctx_.get(), words.data(), words.size() * sizeof words[0]),
         "take the tunables");
}

Stream::Undo Stream::Init() {
  telvo_svc_morza_ctx_t* ctx = nullptr;
  Expect(plugin_.init(&ctx, 0), "start");
  return {ctx, plugin_.deinit};
}

Stream::Undo Stream::LendScratch() {
  std::vector<uint32_t> lens(plugin_.get_scratch_bufs_req(ctx_.get()));
  plugin_.get_scratch_bufs_len(ctx_.get(), lens.data());
  std::vector<telvo_scratch_buf_t> bufs;
  for (const uint32_t len : lens) {
    if (len == 0) Fail("the library cannot size its scratch");
    bufs.push_back({.fd = -1, .addr = scratch_.emplace_back(len).data(), .len = len});
  }
  Expect(plugin_.set_scratch_bufs(ctx_.get(), bufs.data()), "load its networks");
  return {ctx_.get(), plugin_.unset_scratch_bufs};
}

Stream::Undo Stream::Open() {
  Expect(plugin_.open(ctx_.get(), 0, &in_[0].port, &out_[0].port), "open the stream");
  return {ctx_.get(), plugin_.close};
}

bool Stream::Read(const Source& source, Slot& slot) {
  if (!source(slot.frame)) return false;
  if (codec_) codec_->Encode(slot.frame, slot.compressed->data());
  return true;
}

void Stream::Process(const Slot& current, const Slot* next, Slot& result) {
  telvo_buf_t in_bufs[] = {current.Lent(), next ? next->Lent() : telvo_buf_t{}};
  const telvo_buf_set_t in = {.width = current.port.width,
                              .height = current.port.height,
                              .color_fmt = current.port.color_fmt,
                              .attrs = {current.attr},
                              .bufs = in_bufs,
                              .num_bufs = next ? 2 : 1};
  telvo_buf_t out_buf = result.Lent();
  telvo_buf_set_t out = {.bufs = &out_buf, .num_bufs = 1};
  telvo_proc_report_t report;

  const telvo_status_t status = plugin_.process(ctx_.get(), &ctrl_, &state_, 0, &in, &out, &report);
  // All else that could give this result is the host's own doing, and has been checked.
  if (status == TELVO_SVC_ERR_UNSUPPORTED && !options_.tunings.empty()) {
    Fail("MORZA_TUNE_VQA_EVAL_FRAMERATE must be above MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES");
  }
  Expect(status, "upscale a frame");
  ctrl_.update = false;
}

void Stream::Deliver(Slot& result, std::string tags, const Sink& sink) {
  // Deliveries take turns, so one frame can take every decode, and the other is never touched.
  Frame& frame = codec_ ? out_[0].frame : result.frame;
  if (codec_) codec_->Decode(result.compressed->data(), frame);
  frame.tags = std::move(tags);
  try {
    sink(frame);
  } catch (const std::exception& error) {
    // A read can wait on its input for ever, and only the end of the process stops it.
    EndAtOnce(error);
  }
}

void Stream::Run(const Source& source, const Sink& sink) {
  const auto in = [&](size_t k) -> Slot& { return in_[k % std::size(in_)]; };
  const auto start_reading = [&](size_t k) {
    return std::async(std::launch::async, &Stream::Read, this, std::cref(source), std::ref(in(k)));
  };
  if (!Read(source, in(0))) return;

  // Both wait for their work when they go.
  std::future<bool> reading = start_reading(1);
  std::future<void> delivery;
  std::exception_ptr read_failure;
  for (size_t k = 0; reading.valid(); ++k) {
    try {
      if (reading.get()) reading = start_reading(k + 2);
    } catch (const std::runtime_error&) {
      read_failure = std::current_exception();
    }
    Slot& result = out_[k % std::size(out_)];
    try {
      Process(in(k), reading.valid() ? &in(k + 1) : nullptr, result);
    } catch (const std::exception& error) {
      // The read under way can wait on its input for ever, so the process ends here, once the
      // frames upscaled before this one have left it.
      if (delivery.valid()) delivery.get();
      EndAtOnce(error);
    }
    if (delivery.valid()) delivery.get();
    delivery = std::async(std::launch::async, &Stream::Deliver, this, std::ref(result),
                          in(k).frame.tags, std::cref(sink));
  }
  delivery.get();
  if (read_failure) std::rethrow_exception(read_failure);
}

}  // namespace host
