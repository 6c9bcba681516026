// Whole frames through a session.
#include <memory>
#include <optional>
#include <thread>

#include "morza/image/plane_ops.h"
#include "morza/super_res/super_res_session.h"
#include "morza/super_res/super_res_thread_group.h"
#include "platform/synthetic/picture.h"
#include "tests/super_res/model.h"
#include "tests/super_res/session.h"

namespace {

using bv::dma::LinearTwin;
using standin::Call;
using test::Frame;
using test::kDefaultCtrls;
using test::Session;
using test::Stream;

constexpr image_fmt_t kNv12 = IMAGE_FMT_NV12, kNv21 = IMAGE_FMT_NV21, kP010 = IMAGE_FMT_P010;
constexpr image_fmt_t kNv12Mosa = IMAGE_FMT_NV12_MOSA, kNv21Mosa = IMAGE_FMT_NV21_MOSA;
constexpr image_fmt_t kP010Mosa = IMAGE_FMT_P010_MOSA, kZr10Mosa = IMAGE_FMT_ZR10_MOSA;

// Row alignments of the caller's linear frames.
constexpr uint32_t kInPlace = 128, kCopied = 2;

// A linear frame that the kernels and the DMA can both take.
Frame Linear(const super_res_image_params_t& side) {
  return {LinearTwin(side.fmt), side.width, side.height, /*stride_align=*/384,
          /*scanline_align=*/8};
}

// Copies, encodes or decodes.
void Convert(const Frame& from, Frame& to) {
  const image_fmt_t from_fmt = from.image()->fmt_desc.fmt, to_fmt = to.image()->fmt_desc.fmt;
  if (from_fmt == to_fmt) {
    ASSERT_EQ(image_planes_copy_to_all(&from.image()->intf, &to.image()->intf), BV_OK);
    return;
  }
  bv::dma::MosadmaApp app;
  const test::Buffer scratch(app.GetScratchBufProp().size);
  // The pair is looked up by its compressed side, so one of two differing formats must be
  // compressed. If that is `to`, the call encodes, otherwise it decodes.
  const bv::dma::FmtDesc pair = bv::dma::PairOf(bv::IsCompressed(to_fmt) ? to_fmt : from_fmt);
  ASSERT_EQ(app.Init(), bv::Status::kOk);
  ASSERT_EQ(app.OpenUsecase({pair, 4096, 4096, true}, {scratch.data(), scratch.size()}),
            bv::Status::kOk);
  ASSERT_EQ(app.Transcode(*from.image(), *to.image(), {}), bv::Status::kOk);
}

// A random input as the caller holds it, and the output that it should give.
struct Shot {
  Shot(const super_res_open_params_t& stream, uint32_t seed, uint32_t align = kInPlace,
       const super_res_ctrls_t& ctrls = kDefaultCtrls)
      : picture(Linear(stream.in)),
        expected(Linear(stream.out)),
        in(stream.in.fmt, stream.in.width, stream.in.height, align),
        out(stream.out.fmt, stream.out.width, stream.out.height, align) {
    const std::span<uint8_t> bytes = picture.buffer().bytes();
    test::FillRandom(bytes, seed);
    if (LinearTwin(stream.in.fmt) == kP010) {
      // P010 keeps its ten bits at the top of 16, low byte first, so 0xC0 clears the six unused
      // bits, which are no part of the picture.
      for (size_t low = 0; low < bytes.size(); low += 2) bytes[low] &= 0xC0;
    }
    Convert(picture, in);
    // Bytes that the session leaves unwritten keep this value and give themselves away.
    image_mem_fill(out.image(), 0xA5);
    const super_res_image_params_t& active = stream.active_en ? stream.active : stream.in;
    test::ModelFrame(picture, active.width, active.height, ctrls, expected);
  }

  // Whether `frame`, in the caller's form, shows `linear`.
  static testing::AssertionResult Shows(const Frame& frame, const Frame& linear) {
    // Decoding first lets a compressed frame be compared by its picture instead of its bytes.
    Frame decoded(linear.image()->fmt_desc);
    Convert(frame, decoded);
    return test::SamePicture(decoded.image(), linear.image());
  }

  testing::AssertionResult Delivered() const { return Shows(out, expected); }

  Frame picture, expected, in, out;
};

constexpr super_res_open_params_t Padded(super_res_open_params_t stream, uint32_t width,
                                         uint32_t height) {
  stream.active_en = true;
  stream.active = {stream.in.fmt, width, height};
  return stream;
}

// Three frames in each latency, with other controls and row alignments from frame to frame.
void ExpectModelFrames(Session& session, const super_res_open_params_t& stream) {
  const super_res_ctrls_t ctrls[] = {kDefaultCtrls, {{3}, {1, -1, 1}}, {{1}, {1.7f, -0.05f, 0.1f}}};
  Shot shots[] = {{stream, 1, kInPlace, ctrls[0]},
                  {stream, 2, kCopied, ctrls[1]},
                  {stream, 3, kInPlace, ctrls[2]}};
  const size_t count = std::size(shots);
  for (const uint32_t latency : {0, 1}) {
    // With a linear output, the algorithm takes a frame one call after the session does.
    const size_t algo_lag = bv::IsCompressed(stream.out.fmt) ? 0 : latency;
    // The last call has neither input nor output and ends the drain, so that another latency is
    // accepted afterwards. At latency 1 the calls are 0 to 4: call 3 collects the last frame and
    // call 4 is the empty one.
    for (size_t call = 0; call <= count + latency; ++call) {
      // Controls must be set for the frame that the algorithm takes in this call. Before call
      // `algo_lag` the unsigned difference wraps to a huge number, so the comparison skips the
      // call. The choice of `out` below relies on the same wrap.
      if (call - algo_lag < count) super_res_set_ctrls(session, &ctrls[call - algo_lag]);
      image_t* in = call < count ? shots[call].in.image() : nullptr;
      image_t* out = call - latency < count ? shots[call - latency].out.image() : nullptr;
      ASSERT_EQ(super_res_process(session, in, out, latency), SUPER_RES_OK) << "call " << call;
    }
    for (Shot& shot : shots) {
      EXPECT_TRUE(shot.Delivered()) << "latency " << latency << ", frame " << &shot - shots;
      EXPECT_TRUE(Shot::Shows(shot.in, shot.picture)) << "The input has changed.";
      // Without this, the frames of latency 0 could pass for those of latency 1.
      image_mem_fill(shot.out.image(), 0xA5);
    }
  }
}

// The parameter is the number of vector contexts, which is set before the test makes its session.
class Pipeline : public testing::TestWithParam<int> {
 protected:
  Pipeline() { standin::SetVectorContexts(GetParam()); }

  // One session serves all the streams in turn, so state left over from one stream would show in
  // the frames of the next.
  static void ExpectModel(std::span<const super_res_open_params_t> streams) {
    Session session;
    ASSERT_EQ(session.SetScratch(), SUPER_RES_OK);
    for (const super_res_open_params_t& stream : streams) {
      SCOPED_TRACE(testing::Message()
                   << "format " << stream.in.fmt << " to " << stream.out.fmt << ", width "
                   << stream.in.width << " to " << stream.out.width);
      ASSERT_EQ(super_res_open(session, &stream), SUPER_RES_OK);
      ExpectModelFrames(session, stream);
      ASSERT_EQ(super_res_close(session), SUPER_RES_OK);
    }
  }
};

TEST_P(Pipeline, EqualsTheModelInEveryFormatFactorAndLatency) {
  const std::pair<image_fmt_t, image_fmt_t> kFormats[] = {
      {kNv12, kNv12},         {kNv21, kNv21},         {kP010, kP010},
      {kNv12Mosa, kNv12Mosa}, {kNv21Mosa, kNv21},     {kNv21, kNv21Mosa},
      {kZr10Mosa, kP010},     {kP010Mosa, kP010Mosa}, {kZr10Mosa, kZr10Mosa}};
  std::vector<super_res_open_params_t> streams;
  for (const auto& [in, out] : kFormats) {
    // The factor is halves / 2, so these stand for 1, 1.5, 2 and 3. The 10-bit inputs leave out
    // 1.5.
    for (const uint32_t halves : {2, 3, 4, 6}) {
      if (halves != 3 || LinearTwin(in) != kP010)
        streams.push_back(Stream(in, out, 52, 20, halves));
    }
  }
  // The last stream, ZR10 MOSA on both sides by 3, also covers the shared_mosa flag.
  streams.back().shared_mosa = true;
  ExpectModel(streams);
}

TEST_P(Pipeline, EqualsTheModelWhenPaddedTinyOrAsWideAsItsTensor) {
  // The first stream keeps its size, so the edge of its active area is repeated to the end of the
  // frame. In the third, 37 × 19 by 3 is 111 × 57, which is rounded up to 112 × 58, and the rest
  // of the output is zero.
  const super_res_open_params_t kStreams[] = {
      Padded(Stream(kNv12, kNv12, 52, 20, 2), 50, 20),
      Padded(Stream(kNv21, kNv21, 52, 20, 3), 50, 17),
      Padded(Stream(kP010, kP010, 52, 20, 6), 37, 19),
      Padded(Stream(kNv12Mosa, kNv12Mosa, 52, 20, 4), 52, 3),
      Stream(kNv12, kNv12, 2, 2),
      Stream(kNv12, kNv12, 128, 4, 3),
      Stream(kP010, kP010, 130, 4)};
  ExpectModel(kStreams);
}

INSTANTIATE_TEST_SUITE_P(Workers, Pipeline, testing::Values(1, 8),
                         testing::PrintToStringParamName());

TEST(Picture, TheResidualBeatsThePlainUpscale) {
  const synthetic::Picture truth = synthetic::Discs(192, 144, /*seed=*/4711);
  const auto psnr = [&](const Frame& frame) {
    const uint32_t stride = frame.image()->fmt_desc.planes[0].stride;
    return Psnr(truth, synthetic::FromPlane(frame.Row(0, 0), stride, truth.width, truth.height));
  };
  for (const uint32_t halves : {3, 4, 6}) {
    // 192 × 144 divides evenly by the three factors, into 128 × 96, 96 × 72 and 64 × 48.
    const uint32_t width = truth.width * 2 / halves, height = truth.height * 2 / halves;
    const synthetic::Picture small = Resize(truth, width, height);
    Frame in(kNv12, width, height), out(kNv12, truth.width, truth.height);
    ToPlane(small, in.Row(0, 0), in.image()->fmt_desc.planes[0].stride);
    test::UpscalePlane(in, out, 0);
    // Measured now, since the session writes into the same frame below.
    const double plain = psnr(out);

    Session session(Stream(kNv12, kNv12, width, height, halves));
    for (const uint32_t quality : {1, 3}) {
      const super_res_ctrls_t ctrls = {{quality}, kDefaultCtrls.post_proc};
      ASSERT_EQ(super_res_set_ctrls(session, &ctrls), SUPER_RES_OK);
      ASSERT_EQ(super_res_process(session, in.image(), out.image(), 0), SUPER_RES_OK);
      // The gain over bilinear must exceed 1 dB at both qualities. In the model, quality 3 is the
      // one that selects a smoothed network.
      EXPECT_GT(psnr(out), plain + 1) << "by " << halves << "/2 at quality " << quality;
    }
  }
}

TEST(Frames, AllocateOnlyThePacksLine) {
  constexpr auto kStream = Stream(kNv12Mosa, kNv12Mosa, 52, 20);
  Session session(kStream);
  Shot shot(kStream, 1);
  // Counted after the session is open and the shot is encoded, so that the difference belongs to
  // the one frame.
  const uint32_t before = standin::CallCount(Call::kAllocate);
  ASSERT_EQ(super_res_process(session, shot.in.image(), shot.out.image(), 0), SUPER_RES_OK);
  EXPECT_EQ(standin::CallCount(Call::kAllocate), before + 1);
}

TEST(Frames, AreRefusedUnlessTheyAreAsOpened) {
  constexpr auto kStream = Stream(kNv12, kNv12, 52, 20);
  Session session(kStream);
  Shot shot(kStream, 1);
  image_t *in = shot.in.image(), *out = shot.out.image();
  // Each of these is wrong in one way: two columns short, NV21 at the right size, or without an
  // address.
  Frame narrow(kNv12, 50, 20), swapped(kNv21, 104, 40), unmapped(kNv12, 52, 20);
  unmapped.image()->buf_desc->ptr = nullptr;

  EXPECT_REFUSED(super_res_process(session, narrow.image(), out, 0), SUPER_RES_ERR_INVALID_INPUT,
                 "Input parameters do not match");
  EXPECT_REFUSED(super_res_process(session, unmapped.image(), out, 0), SUPER_RES_ERR_INVALID_INPUT,
                 "Input image buffer may not be NULL");
  // The latency of 2 is wrong as well, but the output is checked first.
  EXPECT_REFUSED(super_res_process(session, in, swapped.image(), 2), SUPER_RES_ERR_INVALID_OUTPUT,
                 "Output parameters do not match");
  EXPECT_REFUSED(super_res_process(session, in, nullptr, 0), SUPER_RES_ERR_NULL_ARG, "NULL args");
  EXPECT_REFUSED(super_res_process(session, in, out, 2), SUPER_RES_FAILED,
                 "Out latency 2 larger than max allowed 1");
  EXPECT_REFUSED(super_res_process_roi_split(session, in, 1, nullptr, out, 0),
                 SUPER_RES_ERR_NULL_ARG, "ROI split parameters may not be NULL");

  // A pointer to some text is accepted as the split, and the whole frame still comes out as the
  // model has it.
  EXPECT_EQ(super_res_process_roi_split(session, in, 1, "any region", out, 0), SUPER_RES_OK);
  EXPECT_TRUE(shot.Delivered());
  // The frame just processed has fixed the latency at 0, and the reset below frees it again.
  EXPECT_REFUSED(super_res_process(session, in, out, 1), SUPER_RES_FAILED,
                 "Provided out_latency 1 does not match expected out_latency 0");
  super_res_reset(session);
  EXPECT_EQ(super_res_process(session, in, nullptr, 1), SUPER_RES_OK);
}

TEST(Frames, WithRowsTooFarApartToBePackedAreCopiedAsUnalignedOnesAre) {
  constexpr auto kStream = Stream(kNv12, kNv12, 52, 20, 3);
  Session session(kStream);
  // The first is aligned for the kernels, and the second is not.
  for (const uint32_t align : {2560u, kCopied}) {
    Shot shot(kStream, 1, align);
    ASSERT_EQ(super_res_process(session, shot.in.image(), shot.out.image(), 0), SUPER_RES_OK)
        << align;
    EXPECT_TRUE(shot.Delivered()) << align;
  }
}

TEST(Frames, WithAnEmptyActiveAreaFailCleanly) {
  for (const auto& [width, height] : {std::pair{0, 20}, {52, 0}}) {
    // Opening accepts the empty area, and it is the frame that fails. Plain frames are used
    // because a Shot would run the model, which needs at least one pixel.
    Session session(Padded(Stream(kNv12, kNv12, 52, 20), width, height));
    Frame in(kNv12, 52, 20), out(kNv12, 104, 40);
    EXPECT_REFUSED(super_res_process(session, in.image(), out.image(), 0), SUPER_RES_FAILED,
                   "Failed to pad input luma plane");
  }
}

// Both forms of latency 1, with one frame in flight.
class InFlight : public testing::TestWithParam<image_fmt_t> {
 protected:
  // The first frame goes in without an output. Advance then hands in the second and collects the
  // first, and Drain hands in nothing and collects what is left.
  InFlight() { EXPECT_EQ(super_res_process(session, first.in.image(), nullptr, 1), SUPER_RES_OK); }

  int Advance() { return super_res_process(session, second.in.image(), first.out.image(), 1); }
  int Drain() { return super_res_process(session, nullptr, second.out.image(), 1); }

  // Declared first, because the session and the shots are built from it.
  const super_res_open_params_t stream = Stream(kNv12Mosa, GetParam(), 52, 20);
  Session session{stream};
  Shot first{stream, 1}, second{stream, 2};
};

TEST_P(InFlight, SurvivesEveryFailedCallAndLowPower) {
  EXPECT_REFUSED(super_res_process(session, nullptr, nullptr, 1), SUPER_RES_ERR_NULL_ARG,
                 "Received NULL output where an output is available");
  // One kind of call fails at a time, and the same two frames are offered again after it, so a
  // failed call must not use up the frame in flight.
  for (const Call call : {Call::kDmaTransfer, Call::kAllocate, Call::kKaviExecute}) {
    const test::LogCapture log;
    standin::Fail(call);
    EXPECT_NE(Advance(), SUPER_RES_OK);
  }
  if (bv::IsCompressed(GetParam())) {
    // The first transfer, the input's decode, is let through, so that the failure hits the encode
    // of the output.
    standin::Fail(Call::kDmaTransfer, /*after=*/1);
    EXPECT_REFUSED(Advance(), SUPER_RES_FAILED, "Failed to encode into MOSA output");
  }
  ASSERT_EQ(super_res_enter_lpm(session), SUPER_RES_OK);
  EXPECT_REFUSED(Advance(), SUPER_RES_ERR_STATE, "Unable to process while in low power mode");
  ASSERT_EQ(super_res_exit_lpm(session), SUPER_RES_OK);

  // Wipes what the failed calls may have written, so that the comparison rests on the call below.
  image_mem_fill(first.out.image(), 0xA5);
  ASSERT_EQ(Advance(), SUPER_RES_OK);
  ASSERT_EQ(Drain(), SUPER_RES_OK);
  EXPECT_TRUE(first.Delivered());
  EXPECT_TRUE(second.Delivered());
}

TEST_P(InFlight, KeepsTheLatencyUntilTheSecondCallOfADrain) {
  // The first drain delivers the frame in flight but keeps latency 1, so 0 is refused. The second
  // has nothing left to deliver and lets the latency go.
  ASSERT_EQ(Drain(), SUPER_RES_OK);
  EXPECT_REFUSED(super_res_process(session, nullptr, nullptr, 0), SUPER_RES_FAILED, "out_latency");
  ASSERT_EQ(Drain(), SUPER_RES_OK);
  EXPECT_EQ(super_res_process(session, nullptr, nullptr, 0), SUPER_RES_OK);
}

TEST_P(InFlight, IsDroppedByAReset) {
  super_res_reset(session);
  // With the first frame gone this is a first call again: it succeeds but has nothing to deliver,
  // so the filling stays in the output.
  ASSERT_EQ(Advance(), SUPER_RES_OK);
  EXPECT_EQ(first.out.buffer().data()[0], 0xA5);
  ASSERT_EQ(Drain(), SUPER_RES_OK);
  EXPECT_TRUE(second.Delivered());
}

TEST_P(InFlight, FailsWhenItsStageCannotBePosted) {
  super_res_ctx_impl* ctx = session;
  // With compressed output it is the encode that is posted to run between calls, and with linear
  // output the decode, so a different thread group has to go in each case.
  super_res_thread_group_destroy(bv::IsCompressed(GetParam()) ? &ctx->encode_tg : &ctx->decode_tg);
  EXPECT_REFUSED(Advance(), SUPER_RES_FAILED, "thread_exec_mux: Failed to execute on thread group");
}

INSTANTIATE_TEST_SUITE_P(Output, InFlight, testing::Values(kNv12, kNv12Mosa),
                         testing::PrintToStringParamName());

TEST(Streams, RunSideBySideWhileModelsComeAndGo) {
  standin::SetVectorContexts(2);
  auto stream = Stream(kNv12Mosa, kNv12Mosa, 52, 20);
  stream.shared_mosa = true;
  Session sessions[2];
  // Each round opens, runs one frame at latency 1 and closes again, so one session may be starting
  // or stopping while the other is in the middle of a frame.
  const auto live = [&](Session& session) {
    for (uint32_t round = 0; round < 3; ++round) {
      super_res_query_open_params_supported(session, &stream);  // Sees the other's models, or none.
      Shot shot(stream, round);
      ASSERT_EQ(session.SetScratch(), SUPER_RES_OK);
      ASSERT_EQ(super_res_open(session, &stream), SUPER_RES_OK);
      ASSERT_EQ(super_res_process(session, shot.in.image(), nullptr, 1), SUPER_RES_OK);
      ASSERT_EQ(super_res_process(session, nullptr, shot.out.image(), 1), SUPER_RES_OK);
      EXPECT_TRUE(shot.Delivered());
      ASSERT_EQ(super_res_close(session), SUPER_RES_OK);
      ASSERT_EQ(super_res_unset_scratch(session), SUPER_RES_OK);
    }
  };
  // An ASSERT that fails in `live` returns from the lambda alone, so the join is still reached and
  // the sessions outlive the thread.
  std::thread other([&] { live(sessions[1]); });
  live(sessions[0]);
  other.join();
}

}  // namespace
