// A session's states, queries, scratch and rollbacks.
#include "tests/super_res/session.h"

#include <cstring>
#include <functional>

#include "morza/super_res/super_res_dma.h"
#include "platform/dma_engine/control.h"
#include "tests/super_res/model.h"

namespace {

using standin::Call;
using test::Frame;
using test::Session;
using test::Stream;

constexpr auto kLinear = Stream(IMAGE_FMT_NV12, IMAGE_FMT_NV12, 64, 32);
// Both streams double 64 × 32 to 128 × 64, Stream's default. This one has compressed frames at
// both ends, for the tests that need the DMA to work.
constexpr auto kCompressed = Stream(IMAGE_FMT_NV12_MOSA, IMAGE_FMT_NV12_MOSA, 64, 32);

TEST(Session, TakesEachCallInItsOwnStateOnly) {
  Session session;
  Frame frame(IMAGE_FMT_NV12, 64, 32);
  const buf_desc_grp_t group = {session.scratch.data(), 3};
  // Pairs a call with the one state that accepts it. The lambdas hold references, so they act on
  // the session as it stands when they run.
  const struct {
    super_res_state_t state;
    std::function<int()> call;
  } kCalls[] = {
      {SUPER_RES_STATE_INIT, [&] { return session.SetScratch(); }},
      {SUPER_RES_STATE_SCRATCH_SET, [&] { return super_res_open(session, &kLinear); }},
      {SUPER_RES_STATE_OPENED, [&] { return super_res_process(session, nullptr, nullptr, 0); }},
      {SUPER_RES_STATE_INIT,
       [&] { return super_res_set_scratch_from_buf_desc_grp(session, &group, 0); }},
      {SUPER_RES_STATE_INIT, [&] { return super_res_term(session); }},
      {SUPER_RES_STATE_SCRATCH_SET, [&] { return super_res_unset_scratch(session); }},
      {SUPER_RES_STATE_OPENED, [&] { return super_res_close(session); }},
      {SUPER_RES_STATE_OPENED, [&] { return super_res_enter_lpm(session); }},
      {SUPER_RES_STATE_OPENED, [&] { return super_res_exit_lpm(session); }},
      {SUPER_RES_STATE_OPENED,
       [&] { return super_res_decode_image(session, frame.image(), frame.image()); }},
  };
  // The first three calls climb through the states.
  for (const auto& step : std::span(kCalls, 3)) {
    for (const auto& other : kCalls) {
      // Calls that share the current state are left out because some of them would move the
      // session, as super_res_term does from INIT. A refused call must leave the state alone, or
      // the step after this loop fails.
      if (other.state != step.state)
        EXPECT_REFUSED(other.call(), SUPER_RES_ERR_STATE, "incorrect state");
    }
    ASSERT_EQ(step.call(), SUPER_RES_OK);
  }
}

TEST(Session, LivesInTheCallersUnclearedMemory) {
  const test::Buffer memory(super_res_get_ctx_size());
  // Fills the memory with a non-zero pattern, so a field that super_res_init left unset would not
  // pass for zero.
  std::memset(memory.data(), 0xA5, memory.size());
  super_res_ctx_impl* ctx;
  ASSERT_EQ(super_res_init(&ctx, 0, memory.data()), SUPER_RES_OK);
  EXPECT_EQ(static_cast<void*>(ctx), memory.data());
  super_res_reset(ctx);
  EXPECT_EQ(super_res_term(ctx), SUPER_RES_OK);
}

TEST(Session, TellsTheLimitsOfTheCallersFrames) {
  // The limits can be asked for before scratch is set or a stream is open.
  const Session session;
  super_res_limits_t limits;
  super_res_get_in_limits(session, IMAGE_FMT_P010, &limits);
  EXPECT_EQ(limits, (super_res_limits_t{0, 0, 2560, 2560, 1, 1, 1, 1}));
  super_res_get_out_limits(session, IMAGE_FMT_ZR10_MOSA, &limits);
  EXPECT_EQ(limits, (super_res_limits_t{48, 8, 3840, 3840, 1, 1, 4096, 96}));
  // A format that can't be an input still gets an answer, with limits that admit no size such as
  // 64 × 32.
  super_res_get_in_limits(session, IMAGE_FMT_RGB888, &limits);
  EXPECT_FALSE(limits.AdmitsSize(64, 32));
}

TEST(Session, RefusesStreamsThatItCannotServe) {
  constexpr image_fmt_t kNv12 = IMAGE_FMT_NV12, kP010 = IMAGE_FMT_P010;
  constexpr int kFormat = SUPER_RES_ERR_UNSUPPORTED_FMT, kSize = SUPER_RES_ERR_UNSUPPORTED_RES;
  // Rows that look valid fail on a derived number: 1922 lines are within the input limit but
  // double to 3844, above 3840; 962 × 1.5 is 1443, not 1444; and an input 2436 wide needs a stride
  // of 2560. A leading 1 in the parameters puts the active image, given next, to use.
  const struct {
    super_res_open_params_t stream;
    int result;
    const char* message;
  } kCases[] = {
      {Stream(IMAGE_FMT_NV12_Y_MOSA, kNv12, 64, 32), kFormat, "input format: 8"},
      {Stream(kNv12, IMAGE_FMT_RGB888, 64, 32), kFormat, "output format: 14"},
      {{1, {}, kLinear.in, kLinear.out}, kFormat, "input active format: 0"},
      {Stream(kNv12, kNv12, 2562, 32, 2), kSize, "input resolution: 2562x32"},
      {{1, {kNv12, 64, 33}, kLinear.in, kLinear.out}, kSize, "active resolution: 64 x33"},
      {Stream(kNv12, kNv12, 64, 1922), kSize, "output resolution: 128x3844, where 0x0 to"},
      {Stream(IMAGE_FMT_NV12_MOSA, kNv12, 30, 16, 2), kSize,
       "input resolution: 30x16, where 32x16"},
      {Stream(kNv12, IMAGE_FMT_NV12_MOSA, 14, 8), kSize, "output resolution: 28x16, where 32x16"},
      {Stream(kNv12, kNv12, 2436, 1440, 3), kSize, "Input width 2436 needs a stride of 2560"},
      {Stream(kNv12, IMAGE_FMT_NV21, 64, 32), kSize, "format pair: 1 to 4, which are not one"},
      {{1, {kP010, 62, 32}, kLinear.in, kLinear.out}, kSize, "pair"},
      {Stream(kNv12, kNv12, 64, 32, 8), kSize, "pair"},
      {{.in = {kNv12, 962, 540}, .out = {kNv12, 1444, 810}}, kSize, "pair"},
      {Stream(kP010, kP010, 64, 32, 3), kSize, "Bitwidth 10 is not supported"},
      {Stream(kNv12, kNv12, 63, 32), SUPER_RES_FAILED, "Failed to get algo format descriptor"},
  };
  Session session;
  ASSERT_EQ(session.SetScratch(), SUPER_RES_OK);
  // One session serves all rows, so a refused open must leave it with its scratch set; otherwise
  // the next row would meet a state error instead of its own.
  for (const auto& c : kCases) {
    EXPECT_REFUSED(super_res_open(session, &c.stream), c.result, c.message);
    const test::LogCapture log;
    // The query turns down what open reports as an unsupported format or size. The 63-pixel-wide
    // stream passes the query and fails only once open sets up its formats, with SUPER_RES_FAILED.
    EXPECT_EQ(super_res_query_open_params_supported(session, &c.stream),
              c.result == SUPER_RES_FAILED)
        << c.message;
  }
}

TEST(Session, FitsItsLargestStreamsIntoItsScratch) {
  Session session;
  ASSERT_EQ(session.SetScratch(), SUPER_RES_OK);
  // The streams reach the limits in different ways: 1920 doubled fills the output's 3840, 2560
  // unscaled fills the input, and at 1.5 the width stops at 2432, which is 19 × 128, since four
  // pixels more raise the stride to 2560.
  for (const auto& stream : {Stream(IMAGE_FMT_ZR10_MOSA, IMAGE_FMT_ZR10_MOSA, 1920, 1920),
                             Stream(IMAGE_FMT_ZR10_MOSA, IMAGE_FMT_ZR10_MOSA, 2560, 2560, 2),
                             Stream(IMAGE_FMT_NV12_MOSA, IMAGE_FMT_NV12_MOSA, 2432, 2560, 3)}) {
    EXPECT_EQ(super_res_open(session, &stream), SUPER_RES_OK);
    EXPECT_EQ(super_res_close(session), SUPER_RES_OK);
  }
}

TEST(Session, AlignsAWantedSizeToItsFactor) {
  constexpr image_fmt_t kIn = IMAGE_FMT_NV12_MOSA, kOut = IMAGE_FMT_NV12;
  // 1366 to 2050 is not quite 1.5, so the frames grow to 1368 and 2052 and the wanted size is kept
  // as the active image. 63 × 31 to 126 × 62 is exactly 2, so nothing is aligned and the active
  // image stays unused, although the sizes are odd.
  const struct {
    super_res_image_params_t in, out;
    super_res_open_params_t aligned;
  } kCases[] = {
      {{kIn, 1366, 768},
       {kOut, 2050, 1152},
       {1, {kIn, 1366, 768}, {kIn, 1368, 768}, {kOut, 2052, 1152}}},
      {{kIn, 63, 32}, {kOut, 64, 32}, {1, {kIn, 63, 32}, {kIn, 64, 32}, {kOut, 64, 32}}},
      {{kIn, 63, 31}, {kOut, 126, 62}, {0, {}, {kIn, 63, 31}, {kOut, 126, 62}}},
  };
  for (const auto& c : kCases) {
    super_res_open_params_t params = {};
    EXPECT_EQ(super_res_get_aligned_open_params(&c.in, &c.out, &params), SUPER_RES_OK);
    EXPECT_EQ(params, c.aligned);
  }
  // 1366 × 768 to 64 × 32 is near no factor, and the refusal comes without an output structure to
  // write to.
  EXPECT_REFUSED(super_res_get_aligned_open_params(&kCases[0].in, &kCases[1].out, nullptr),
                 SUPER_RES_FAILED, "Invalid scale factor");
}

TEST(Session, KeepsAValidQualityWhenTheGainIsRefused) {
  const Session session;
  super_res_ctrls_limits_t limits;
  ASSERT_EQ(super_res_ctrls_get_limits(session, &limits), SUPER_RES_OK);
  EXPECT_EQ(limits, (super_res_ctrls_limits_t{{0, 3}, {0, 2, -1, 1}}));

  super_res_ctrls_t ctrls = {{4}, {0.5, -1, 1}};
  EXPECT_REFUSED(super_res_set_ctrls(session, &ctrls), SUPER_RES_FAILED,
                 "validate_ctrls: Received invalid quality control: 4");
  // The quality is now in range and only the gain, above 2, is wrong.
  ctrls = {{3}, {2.5, -1, 1}};
  EXPECT_REFUSED(super_res_set_ctrls(session, &ctrls), SUPER_RES_FAILED, "Residual gain");
  ASSERT_EQ(super_res_get_ctrls(session, &ctrls), SUPER_RES_OK);
  // A failed call can still change something: quality 3 was stored, while the post-processing
  // controls are the defaults. The gain of 0.5 from the first call is not here either, as its
  // quality was refused first.
  EXPECT_EQ(ctrls, (super_res_ctrls_t{{3}, test::kDefaultCtrls.post_proc}));
  ASSERT_EQ(super_res_get_default_ctrls(session, &ctrls), SUPER_RES_OK);
  EXPECT_EQ(ctrls, test::kDefaultCtrls);
}

TEST(Scratch, IsSizedForTheWorstCase) {
  constexpr uint32_t kFixed = 2560 * 3840 + 2560 * 2560 * 12 + 256 + 2 * 2560 * 2432 + 7680 * 3840;
  constexpr uint32_t kPerWorker = 24 * 2560 + 128 + 65536 + 7680 * 5 + 128;
  // Scratch grows with the vector contexts up to eight workers, so 12 contexts ask for 8 × 165632
  // bytes on top of the fixed part, and 4 ask for 4 × 165632.
  for (const uint32_t contexts : {4, 12}) {
    // Has to come before the session, whose constructor reads the requirements.
    standin::SetVectorContexts(contexts);
    const Session session;
    EXPECT_EQ(session.scratch[0].size, kFixed + std::min(contexts, 8u) * kPerWorker);
    EXPECT_EQ(session.scratch[1].size, 98312 + 2 * (5376 * 3840 + 7680 * 5760 + 2 * 4096));
    // The next multiple of the DMA's alignment beyond its size, which is one already.
    EXPECT_EQ(session.scratch[2].size, 8192u + 4096);
  }
  const bv::mosadma_app::BufProp dma = super_res_dma_get_scratch_prop();
  EXPECT_TRUE(dma.size == 8192 && dma.alignment == 4096);
}

TEST(Scratch, LiesPastTheDmaSizeAtTheDmaAlignment) {
  // The request is (dma / 4096 + 1) × 4096: 4097 gives 2 × 4096 = 8192, and 8192, already a
  // multiple, still moves up to 12288.
  const struct {
    uint32_t dma, request;
  } kCases[] = {{4096, 8192}, {4097, 8192}, {8191, 8192}, {8192, 12288}};
  for (const auto& c : kCases) {
    standin::SetDmaConfigBytes(c.dma);
    const Session session;
    EXPECT_EQ(session.scratch[2].size, c.request) << c.dma;
  }
  // Puts back the size that Scratch.IsSizedForTheWorstCase counts on.
  standin::SetDmaConfigBytes(8192);
}

TEST(Scratch, IsRefusedWhenItIsTooSmall) {
  Session session;
  const buf_desc_grp_t group = {session.scratch.data(), 3};
  // Three descriptors from index 1 run past a group of three. From UINT32_MAX - 1 the end, first +
  // 3, wraps to 1 in 32 bits and would look as if it fitted.
  for (const uint32_t first : {1u, UINT32_MAX - 1}) {
    EXPECT_REFUSED(super_res_set_scratch_from_buf_desc_grp(session, &group, first),
                   SUPER_RES_ERR_SCRATCH, "group too small");
  }
  EXPECT_REFUSED(super_res_set_scratch_from_buf_desc_arr(session, group.descs, 2),
                 SUPER_RES_ERR_SCRATCH, "array too small");
  // A reference into the session's own list, so changes take effect at the next SetScratch and
  // have to be undone by hand.
  buf_desc_t& frames = session.scratch[1];
  --frames.size;
  EXPECT_REFUSED(session.SetScratch(), SUPER_RES_ERR_SCRATCH, "Incorrect buffer 1");
  ++frames.size;

  // An offset comes off the buffer only at open.
  constexpr uint32_t kFrameBytes = 2 * (128 * 48 + 128 * 96);
  // The offsets leave less and less out of reach. The first starts past the end of the buffer. The
  // second leaves 36864 - 128 bytes, just short of the linear frames. The third leaves room for
  // the frames and 80000 bytes more, which is too little for the encode thread.
  const std::pair<uint32_t, const char*> kOffsets[] = {
      {frames.size + 1, "Failed to initialize scratch manager"},
      {frames.size - kFrameBytes + 128, "Failed to advance scratch for algo image 1"},
      {frames.size - kFrameBytes - 80000, "Failed to initialize dma encode thread"}};
  for (const auto& [offset, message] : kOffsets) {
    frames.offset = offset;
    ASSERT_EQ(session.SetScratch(), SUPER_RES_OK);
    EXPECT_REFUSED(super_res_open(session, &kLinear), SUPER_RES_FAILED, message);
    // Scratch can be set only from INIT, so the next round needs it removed; that this works also
    // shows that the failed open left the session in SCRATCH_SET.
    ASSERT_EQ(super_res_unset_scratch(session), SUPER_RES_OK);
  }
}

TEST(Scratch, IsRefusedWithAnOffsetButNoAddress) {
  Session session;
  buf_desc_t& frames = session.scratch[1];
  // The right-hand side is built before the assignment, so the old size survives while the address
  // becomes null. Null plus 4096 is no longer null, so the address has to be checked before the
  // offset is added.
  frames = {.fd = BUF_DESC_NO_FD, .size = frames.size, .offset = 4096};
  ASSERT_EQ(session.SetScratch(), SUPER_RES_OK);
  EXPECT_REFUSED(super_res_open(session, &kLinear), SUPER_RES_FAILED,
                 "Failed to initialize scratch manager");
}

TEST(LowPower, FollowsTheDmaAndEndsWithTheStream) {
  Session session(kCompressed);
  Frame in(IMAGE_FMT_NV12_MOSA, 64, 32), decoded(IMAGE_FMT_NV12, 64, 32);
  const auto decode = [&] { return super_res_decode_image(session, in.image(), decoded.image()); };
  EXPECT_EQ(super_res_decode_image(session, nullptr, decoded.image()), SUPER_RES_ERR_NULL_ARG);

  // Entering low power closes the DMA and leaving opens it again. If the close fails, the session
  // is still awake, as the decode after it shows.
  standin::Fail(Call::kDmaClose);
  EXPECT_REFUSED(super_res_enter_lpm(session), SUPER_RES_FAILED, "Failed to enter DMA low power");
  EXPECT_EQ(decode(), SUPER_RES_OK);
  EXPECT_EQ(super_res_enter_lpm(session), SUPER_RES_OK);
  // Entering twice is allowed and changes nothing.
  EXPECT_EQ(super_res_enter_lpm(session), SUPER_RES_OK);
  // When the DMA can't be reopened the session stays in low power, so decoding is refused as a
  // wrong state.
  standin::Fail(Call::kDmaOpen);
  EXPECT_REFUSED(super_res_exit_lpm(session), SUPER_RES_FAILED, "Failed to exit DMA low power");
  EXPECT_REFUSED(decode(), SUPER_RES_ERR_STATE, "Unable to decode while in low power mode");

  // Closing has to work in low power, with the DMA already closed, and the next stream starts
  // awake.
  EXPECT_EQ(super_res_close(session), SUPER_RES_OK);
  EXPECT_EQ(super_res_open(session, &kCompressed), SUPER_RES_OK);
  EXPECT_EQ(decode(), SUPER_RES_OK);
}

// Whichever call into the platform fails, its step can be repeated and nothing is left behind.
TEST(Session, RollsBackFromEveryFailure) {
  standin::SetVectorContexts(2);
  Session neighbour;  // Holds the models, whose loading has a test of its own.
  ASSERT_EQ(neighbour.SetScratch(), SUPER_RES_OK);
  // Copies the descriptors only. The memory belongs to `neighbour`, which must outlive the
  // contexts below and never opens a stream on it.
  const std::vector<buf_desc_t> scratch = neighbour.scratch;
  Frame in(IMAGE_FMT_NV12_MOSA, 64, 32), out(IMAGE_FMT_NV12_MOSA, 128, 64);
  super_res_ctx_impl* ctx;
  // A whole life in order, from init to term. The first step sets `ctx`, and the others read it
  // through the reference.
  const std::function<int()> kLife[] = {
      [&] { return super_res_init(&ctx, 0, nullptr); },
      [&] { return super_res_set_scratch_from_buf_desc_arr(ctx, scratch.data(), 3); },
      [&] { return super_res_open(ctx, &kCompressed); },
      [&] { return super_res_process(ctx, in.image(), out.image(), 0); },
      [&] { return super_res_close(ctx); },
      [&] { return super_res_unset_scratch(ctx); },
      [&] { return super_res_term(ctx); }};
  const auto held = [] {
    return std::tuple(standin::LiveHeapBlocks(), standin::LiveThreads(),
                      standin::LiveMapReferences());
  };
  // Taken once the neighbour, the frames and the steps exist, so what they hold is not mistaken
  // for a leak.
  const auto before = held();
  const test::LogCapture log;
  // Round n makes the platform call of index n fail. With three such calls, rounds 0 to 2 fail one
  // each, round 3 runs clean, and the count of 3 no longer matches n = 4, which ends the loop.
  for (uint32_t n = 0; standin::FailedCalls() == n; ++n) {
    standin::Fail(Call::kAny, n);
    // The second step() runs only if the first fails. Just one failure is armed for a round, so
    // the repeat must succeed, which it can't do if the first attempt left the context half
    // changed.
    for (const auto& step : kLife)
      ASSERT_TRUE(step() == SUPER_RES_OK || step() == SUPER_RES_OK) << n;
    ASSERT_EQ(held(), before) << n;
  }
  // The last round ran out of calls before its failure was reached, so that failure is still armed
  // and has to be cleared.
  standin::Reset();
}

}  // namespace
