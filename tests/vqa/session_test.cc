/*
 * Takes vqa contexts through their whole life, from init, scratch and open to processing, close
 * and term, on a simulated platform whose calls can be counted and made to fail. Session ties one
 * context to the scratch memory it works in, and Paint turns a synthetic luma picture into a frame
 * of the wanted format. The tests combine the two to compare scores, or misuse the calls and check
 * both the error code and the logged text. The order of calls matters throughout: scratch must be
 * set before an open, and an open must come before a frame is processed.
 */
#include <gmock/gmock.h>

#include <deque>
#include <memory>
#include <thread>

#include "morza/vqa/vqa_ctx.h"
#include "platform/synthetic/picture.h"
#include "tests/mosadma/dma_fixtures.h"

namespace test {
namespace {

using synthetic::Picture;

// The height ends inside a row of tiles in every compressed format.
constexpr uint32_t kWidth = 400, kHeight = 270;

// Owns a context and the three scratch buffers it asks for. Setting the scratch and opening are
// left to the test unless a format is given, so that a test can tamper with descs or stop in an
// earlier state.
class Session {
 public:
  explicit Session(void* memory = nullptr) {
    EXPECT_EQ(vqa_init(&ctx_, memory), VQA_OK);
    buf_desc_grp_alloc_req_t reqs[3];
    EXPECT_EQ(vqa_get_scratch_req(ctx_, vqa_get_num_scratch_req(ctx_), reqs), VQA_OK);
    // The descriptors refer to the buffers by address. A deque leaves its elements in place as it
    // grows, so the earlier descriptors stay valid.
    for (const auto& req : reqs) descs.push_back(buffers_.emplace_back(req.size).ByAddress());
  }

  // Opened, with a score for each frame that owes nothing to earlier ones.
  explicit Session(image_fmt_t fmt) : Session() {
    vqa_ctrls_t ctrls;
    EXPECT_EQ(vqa_get_ctrls(ctx_, &ctrls), VQA_OK);
    // By default a score needs three consecutive frames. With one, the very first frame is scored.
    // The controls are read first so that the other fields keep their values.
    ctrls.postproc.temporal_filter = {.ewma_alpha = 0, .n_consecutive_frames = 1};
    EXPECT_EQ(vqa_set_ctrls(ctx_, &ctrls), VQA_OK);
    EXPECT_EQ(SetScratch(), VQA_OK);
    EXPECT_EQ(Open({fmt, kWidth, kHeight}), VQA_OK);
  }

  // The term is accepted in each state from init to open, so a test may end anywhere. The buffers
  // are members and are released after this body, hence they outlive the context that uses them.
  ~Session() { EXPECT_EQ(vqa_term(ctx_), VQA_OK); }

  operator vqa_ctx*() const { return ctx_; }
  int SetScratch() { return vqa_set_scratch_from_buf_desc_arr(ctx_, descs.size(), descs.data()); }
  int Open(vqa_open_params_t params) { return vqa_open(ctx_, &params); }
  // Inside this overload the named frame is an lvalue, so the call goes to the overload below and
  // does not recurse. It lets tests pass a temporary.
  int Process(Frame&& frame) { return Process(frame); }
  int Process(Frame& frame) { return vqa_process(ctx_, frame.image(), &out_); }

  // If processing fails, the expectation reports it and the returned score is whatever out_ held
  // before.
  float Score(Frame& frame) {
    EXPECT_EQ(Process(frame), VQA_OK);
    return out_.score;
  }

  std::vector<buf_desc_t> descs;

 private:
  std::deque<Buffer> buffers_;
  vqa_ctx* ctx_ = nullptr;
  vqa_algo_postproc_output_t out_ = {};
};

// A frame of any format with that luma, under a gentle wash of colour.
std::unique_ptr<Frame> Paint(const Picture& luma, image_fmt_t fmt, uint32_t stride_align = 384) {
  // Pixels can be written only in a linear layout, so a compressed format is painted in its linear
  // twin and encoded at the end.
  const image_fmt_t linear = bv::dma::LinearTwin(fmt);
  auto frame = std::make_unique<Frame>(linear, kWidth, kHeight, stride_align, 8);
  const uint32_t bytes = linear == IMAGE_FMT_P010 ? 2 : 1;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // The chroma row interleaves U and V: U sits at even x in NV12 and P010, and at odd x in
      // NV21. As x / 14 is equal for both columns of a pair, U has the same value in either order.
      const bool is_u = x % 2 == (linear == IMAGE_FMT_NV21);
      // Writes the last byte of the sample, which is the high one in little-endian P010. For x = 5
      // that is byte 5 with one byte per sample and byte 11 with two.
      frame->Row(0, y)[(x + 1) * bytes - 1] = luma.At(x, y);
      // Each chroma row is written twice, for y = 2k and 2k + 1, with equal values because 14 is
      // even. Over the frame U rises from 110 to 138 and V falls from 140 to 121.
      frame->Row(1, y / 2)[(x + 1) * bytes - 1] = is_u ? 110 + x / 14 : 140 - y / 14;
    }
  }
  if (fmt == linear) return frame;
  auto compressed = std::make_unique<Frame>(fmt, kWidth, kHeight);
  App encoder({{linear, fmt}, kWidth, kHeight, true});
  EXPECT_EQ(encoder.Encode(*frame->image(), *compressed->image(), kClean), kOk);
  return compressed;
}

// The picture is built once, on first use, and shared by the tests as a constant.
const Picture& Clean() {
  static const Picture picture = synthetic::Discs(kWidth, kHeight, 7);
  return picture;
}

TEST(VqaSession, TellsACleanPictureFromABlockCodedOne) {
  Session session(IMAGE_FMT_NV12);
  const auto score = [&](const Picture& luma) {
    return session.Score(*Paint(luma, IMAGE_FMT_NV12));
  };
  // One session can score the three pictures in turn because its temporal filter is off. A larger
  // second argument to CodeInBlocks must give a lower score.
  const float coded = score(synthetic::CodeInBlocks(Clean(), 64));
  EXPECT_GT(score(Clean()), 38);
  EXPECT_LT(coded, 37);
  EXPECT_GT(score(synthetic::CodeInBlocks(Clean(), 16)), coded);
}

TEST(VqaSession, GivesOneScoreInEveryFormatAndMode) {
  const Picture luma = synthetic::CodeInBlocks(Clean(), 24);
  const float expected = Session(IMAGE_FMT_NV12).Score(*Paint(luma, IMAGE_FMT_NV12));
  for (const image_fmt_t fmt : {IMAGE_FMT_NV12, IMAGE_FMT_NV21, IMAGE_FMT_P010, IMAGE_FMT_NV12_MOSA,
                                IMAGE_FMT_NV21_MOSA, IMAGE_FMT_P010_MOSA, IMAGE_FMT_ZR10_MOSA}) {
    SCOPED_TRACE(fmt);
    Session session(fmt);
    const auto frame = Paint(luma, fmt);
    // Counted after the session is open and the frame painted, so that the comparison below covers
    // just the two scorings, which must not allocate.
    const uint32_t allocations = standin::CallCount(Call::kAllocate);
    EXPECT_EQ(session.Score(*frame), expected);
    // The member access needs a real pointer, so the conversion to vqa_ctx* has to be spelled out.
    // The mode is switched on an open session, and the score must stay exactly equal.
    vqa_algo_preproc_set_process_mode(&static_cast<vqa_ctx*>(session)->algo_ctx.preproc,
                                      VQA_PROCESS_MODE_REF);
    EXPECT_EQ(session.Score(*frame), expected);
    EXPECT_EQ(standin::CallCount(Call::kAllocate), allocations);
  }
}

TEST(VqaSession, CopiesOnlyAFrameThatItCannotReadInPlace) {
  Session session(IMAGE_FMT_NV12);
  bv_log_set_mask(BV_LOG_MASK_TRACE);
  LogCapture log;
  const float in_place = session.Score(*Paint(Clean(), IMAGE_FMT_NV12));
  // Has to be checked before the next scoring, which is expected to log a copy.
  EXPECT_FALSE(log.Printed("Copying"));
  // An alignment of 2 in place of the default 384 forces the copy, which must not change the
  // score.
  EXPECT_EQ(session.Score(*Paint(Clean(), IMAGE_FMT_NV12, 2)), in_place);
  EXPECT_TRUE(log.Printed("PrepareAlgoIn: Copying input image for processing"));
  bv_log_set_mask(0);
}

TEST(VqaSession, StartsAnewAfterAReset) {
  // Keeps the default controls, under which the first two frames yield -3 and the third a real
  // score. The second round sees the same sequence only if the reset discards the frames counted
  // so far.
  Session session;
  ASSERT_EQ(session.SetScratch(), VQA_OK);
  ASSERT_EQ(session.Open({IMAGE_FMT_NV12, kWidth, kHeight}), VQA_OK);
  const auto frame = Paint(Clean(), IMAGE_FMT_NV12);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(session.Score(*frame), -3);
    EXPECT_EQ(session.Score(*frame), -3);
    EXPECT_GT(session.Score(*frame), 38);
    vqa_reset(session);
  }
}

TEST(VqaSession, RunsBesideOthers) {
  // Fewer vector contexts than the three threads below, so the streams have to share them.
  standin::SetVectorContexts(2);
  const auto frame = Paint(Clean(), IMAGE_FMT_NV12);
  const float expected = Session(IMAGE_FMT_NV12).Score(*frame);
  std::vector<std::thread> streams;
  for (int i = 0; i < 3; ++i) {
    streams.emplace_back([&] {
      for (int life = 0; life < 2; ++life)
        EXPECT_EQ(Session(IMAGE_FMT_NV12).Score(*frame), expected);
    });
  }
  // The threads use frame and expected by reference, so they must end before this scope does.
  for (std::thread& stream : streams) stream.join();
}

TEST(VqaSession, StatesItsLimitsAndControls) {
  Session session;
  const auto limits_of = [&](image_fmt_t fmt) {
    vqa_limits_t limits;
    vqa_get_in_limits(session, fmt, &limits);
    return limits;
  };
  EXPECT_EQ(limits_of(IMAGE_FMT_P010), (vqa_limits_t{256, 256, 1920, 1920, 1, 1, 1, 1}));
  EXPECT_EQ(limits_of(IMAGE_FMT_ZR10_MOSA), (vqa_limits_t{256, 256, 1920, 1920, 1, 1, 4096, 1}));
  // A format that is not supported reports a maximum width of zero.
  EXPECT_EQ(limits_of(IMAGE_FMT_NV12_Y_MOSA).max_width, 0u);
  std::vector<int> supported;
  for (int id = 0; id < 40; ++id) {
    if (vqa_query_in_fmt_supported(session, image_fmt_t{id})) supported.push_back(id);
  }
  EXPECT_THAT(supported, testing::ElementsAre(1, 4, 7, 9, 17, 20, 22));
  // Equals 11063296 bytes: a 1920x1920 frame at two bytes per sample with half as much again for
  // chroma, plus 4096.
  EXPECT_EQ(session.descs[1].size, 3840u * 1920 * 3 / 2 + 4096);

  vqa_ctrls_desc_t desc = {}, default_desc = {};
  vqa_ctrls_limits_t limits = {};
  EXPECT_EQ(vqa_get_ctrls_desc(session, &desc), VQA_OK);
  EXPECT_EQ(vqa_get_default_ctrls_desc(session, &default_desc), VQA_OK);
  EXPECT_EQ(vqa_ctrls_get_limits(session, &limits), VQA_OK);
  for (const vqa_ctrls_desc_t& d : {desc, default_desc}) {
    EXPECT_THAT((std::array{d.preproc.kernel_len, d.nn.placeholder, d.postproc.table_y_len}),
                testing::ElementsAre(9, 0xDEADBEEF, 32));
  }
  EXPECT_THAT(limits.preproc.patch.search_stride, testing::FieldsAre(4, 256));
  EXPECT_THAT(limits.postproc.temporal_filter.n_consecutive_frames, testing::FieldsAre(1, 10));

  // The stages before one that refuses keep their new controls.
  vqa_ctrls_t ctrls;
  ASSERT_EQ(vqa_get_default_ctrls(session, &ctrls), VQA_OK);
  ctrls.preproc.patch.search_stride = ctrls.nn.placeholder = 64;
  // One above the limit of 10 checked earlier. This control belongs to the last stage, so the two
  // before it have already been applied when the call is refused.
  ctrls.postproc.temporal_filter.n_consecutive_frames = 11;
  EXPECT_REFUSED(vqa_set_ctrls(session, &ctrls), VQA_ERR_CTRL_RANGE, "n_consecutive_frames");
  // Cleared first, so that the values compared below can only come from the session.
  ASSERT_EQ(vqa_get_ctrls(session, &(ctrls = {})), VQA_OK);
  EXPECT_EQ(ctrls.preproc.patch.search_stride, 64u);
  EXPECT_EQ(ctrls.nn.placeholder, 64u);
  EXPECT_EQ(ctrls.postproc.temporal_filter.n_consecutive_frames, 3u);
}

TEST(VqaSession, AcceptsEachCallInItsOwnStatesOnly) {
  const struct {
    // A mask of the states in which the call is accepted: 1 after init, 2 once scratch is set, 4
    // when open. 7 stands for the three together.
    uint32_t states;
    int (*call)(vqa_ctx*);  // With null arguments, which are checked after the state.
  } kCalls[] = {{7, vqa_term},
                {7, [](vqa_ctx* c) { return vqa_set_ctrls(c, nullptr); }},
                {7, [](vqa_ctx* c) { return vqa_get_scratch_req(c, 3, nullptr); }},
                {1, [](vqa_ctx* c) { return vqa_set_scratch_from_buf_desc_arr(c, 3, nullptr); }},
                {1, [](vqa_ctx* c) { return vqa_set_scratch_from_buf_desc_grp(c, nullptr, 0); }},
                {2, vqa_unset_scratch},
                {2, [](vqa_ctx* c) { return vqa_open(c, nullptr); }},
                {4, [](vqa_ctx* c) { return vqa_process(c, nullptr, nullptr); }},
                {4, vqa_enter_lpm},
                {4, vqa_exit_lpm},
                {4, vqa_close}};
  // The test owns the context's memory, so the state can still be probed after the session has
  // been terminated.
  const Buffer memory(vqa_get_ctx_size());
  auto* ctx = reinterpret_cast<vqa_ctx*>(memory.data());
  const auto expect_state = [&](uint32_t state) {
    for (const auto& c : kCalls) {
      // In state 2, for example, vqa_term (7) is skipped while vqa_process (4) must be refused. In
      // state 0 no mask matches, so each call is tried.
      if (c.states & state) continue;
      EXPECT_REFUSED(c.call(ctx), VQA_ERR_STATE, "incorrect state: " + std::to_string(state));
    }
  };
  {
    Session session(ctx);
    expect_state(1);
    ASSERT_EQ(session.SetScratch(), VQA_OK);
    expect_state(2);
    ASSERT_EQ(session.Open({IMAGE_FMT_NV12_MOSA, 1920, 1080}), VQA_OK);
    expect_state(4);
    EXPECT_REFUSED(vqa_process(ctx, nullptr, nullptr), VQA_ERR_NULL_ARG, "Received NULL arg arg");
  }
  expect_state(0);
  // The session was terminated while open, without a close, so the term itself has to release the
  // DMA.
  EXPECT_EQ(standin::LiveDmaSessions(), 0u);
  for (const auto& c : kCalls) EXPECT_REFUSED(c.call(nullptr), VQA_ERR_NULL_ARG, "NULL arg");
}

TEST(VqaSession, ChecksItsScratch) {
  Session session;
  buf_desc_grp_alloc_req_t reqs[2];
  EXPECT_REFUSED(vqa_get_scratch_req(session, 2, reqs), VQA_FAILED, "Requirement array too small");
  --session.descs[1].size;
  EXPECT_REFUSED(session.SetScratch(), VQA_ERR_SCRATCH, "VQASetScratchCommon: Incorrect buffer 1");
  ++session.descs[1].size;

  session.descs[2].ptr = nullptr;
  // Two empty descriptors in front make five in total, with the scratch starting at index 2. The
  // group is built afterwards because the insertion may move the array.
  session.descs.insert(session.descs.begin(), 2, {});
  const buf_desc_grp_t group = {session.descs.data(), 5};
  // Three buffers from index 3 would need six descriptors. From UINT32_MAX, a 32-bit sum with
  // three wraps round to 2, so this catches a bound check that overflows.
  for (const uint32_t first : {3u, UINT32_MAX}) {
    EXPECT_REFUSED(vqa_set_scratch_from_buf_desc_grp(session, &group, first), VQA_ERR_SCRATCH,
                   "descriptor group too small");
  }
  ASSERT_EQ(vqa_set_scratch_from_buf_desc_grp(session, &group, 2), VQA_OK);
  // The third buffer has lost its address. Setting the scratch accepts that, a compressed open
  // refuses it, and a linear open does without it.
  EXPECT_REFUSED(session.Open({IMAGE_FMT_NV12_MOSA, 256, 256}), VQA_ERR_SCRATCH,
                 "OpenDMA: Received invalid scratch");
  EXPECT_EQ(session.Open({IMAGE_FMT_NV12, 256, 256}), VQA_OK);
}

TEST(VqaSession, RefusesStreamsAndFramesThatItCannotTake) {
  Session session;
  ASSERT_EQ(session.SetScratch(), VQA_OK);
  EXPECT_REFUSED(session.Open({IMAGE_FMT_RGB888, 768, 256}), VQA_FAILED, "input format: 14");
  EXPECT_REFUSED(session.Open({IMAGE_FMT_NV12, 254, 256}), VQA_FAILED, "Unsupported open param");
  // Neither fits the workspace that an open lays out: the first for its odd width, the second for
  // its area.
  EXPECT_REFUSED(session.Open({IMAGE_FMT_NV12, 257, 256}), VQA_FAILED, "Unsupported open param");
  EXPECT_REFUSED(session.Open({IMAGE_FMT_NV12_MOSA, 1920, 1440}), VQA_FAILED,
                 "Unsupported open param");
  ASSERT_EQ(session.Open({IMAGE_FMT_P010, 1080, 1920}), VQA_OK);

  EXPECT_REFUSED(session.Process(Frame(IMAGE_FMT_P010_Y, 2, 2)), VQA_ERR_UNSUPPORTED_FMT,
                 "fmt: 18");
  // This frame is wrong in both format and size; the format must be reported first.
  EXPECT_REFUSED(session.Process(Frame(IMAGE_FMT_NV21, 2, 2)), VQA_ERR_FMT_MISMATCH,
                 "ValidateProcessInOutParams: Process image fmt (4) is different from fmt (17)");
  EXPECT_REFUSED(session.Process(Frame(IMAGE_FMT_P010, 1080, 2)), VQA_ERR_RES_MISMATCH,
                 "1080x2, expects: 1080x1920");
  Frame frame(IMAGE_FMT_P010, 1080, 1920);
  frame.image()->buf_desc->ptr = nullptr;
  frame.image()->buf_desc->fd = BUF_DESC_NO_FD;
  EXPECT_REFUSED(session.Process(frame), VQA_ERR_NO_MEMORY, "Unable to map input, ret: 1");
  // The address is still null, so this succeeds by mapping the descriptor.
  frame.image()->buf_desc->fd = frame.buffer().fd();
  EXPECT_EQ(session.Process(frame), VQA_OK);
}

// Along each side the query admits frames up to the limit of 1920, or up to a few rows short of
// filling the scratch. Some of these frames leave less than a page of it unused, so an open that
// took a page more than the query counts fails on them.
TEST(VqaSession, OpensTheLargestFramesThatItsQueryAdmits) {
  Session session;
  ASSERT_EQ(session.SetScratch(), VQA_OK);
  for (const image_fmt_t fmt : {IMAGE_FMT_NV12, IMAGE_FMT_P010_MOSA}) {
    for (const uint32_t side : {1024, 1410, 1430, 1538, 1666, 1794, 1852, 1920}) {
      for (const bool portrait : {false, true}) {
        const auto frame = [&](uint32_t other) {
          return portrait ? vqa_open_params_t{fmt, other, side}
                          : vqa_open_params_t{fmt, side, other};
        };
        const auto admits = [&](uint32_t other) {
          const vqa_open_params_t params = frame(other);
          return vqa_query_open_params_supported(session, &params);
        };
        // Searches downwards in steps of two, which keeps the dimension even. Unless edge stays at
        // 1920, edge + 2 is the size the query has just refused; otherwise 1922 exceeds the limit.
        uint32_t edge = 1920;
        while (edge > 256 && !admits(edge)) edge -= 2;
        SCOPED_TRACE(testing::Message()
                     << fmt << ": " << frame(edge).width << "x" << frame(edge).height);
        EXPECT_EQ(session.Open(frame(edge)), VQA_OK);
        // A close keeps the scratch, so the next open can follow directly.
        vqa_close(session);
        EXPECT_FALSE(admits(edge + 2));
        EXPECT_REFUSED(session.Open(frame(edge + 2)), VQA_FAILED, "Unsupported open param");
      }
    }
  }
}

TEST(VqaSession, LetsTheDmaSleepInLowPower) {
  const auto frame = Paint(Clean(), IMAGE_FMT_NV12_MOSA);
  Session session(IMAGE_FMT_NV12_MOSA);
  const float score = session.Score(*frame);
  EngineSpy engine;
  EXPECT_EQ(vqa_exit_lpm(session), VQA_OK);
  EXPECT_EQ(vqa_enter_lpm(session), VQA_OK);
  EXPECT_EQ(vqa_enter_lpm(session), VQA_OK);
  EXPECT_REFUSED(session.Process(*frame), VQA_ERR_STATE, "while in low power mode");
  // Leaving low power while awake and entering it twice are harmless: the four calls together
  // close the engine just once.
  EXPECT_EQ(engine.Take(), "close");

  // A close from low power first reopens the engine. When that fails the session stays open and
  // asleep, so the exit below can try again.
  standin::Fail(Call::kDmaOpen);
  EXPECT_REFUSED(vqa_close(session), VQA_FAILED, "vqa_close: Failed to exit low power mode");
  EXPECT_EQ(vqa_exit_lpm(session), VQA_OK);
  EXPECT_EQ(session.Score(*frame), score);
  EXPECT_EQ(vqa_enter_lpm(session), VQA_OK);
  // Discards what was recorded so far, leaving only the events of the close to compare.
  engine.Take();
  EXPECT_EQ(vqa_close(session), VQA_OK);
  EXPECT_EQ(engine.Take(), "open 1920x1920, close");
}

// Whichever call of the platform fails, the step that made it succeeds when it is repeated.
TEST(VqaSession, RecoversFromAnyFailureOfThePlatform) {
  const auto frame = Paint(Clean(), IMAGE_FMT_NV12_MOSA);
  // 12 << 20 is 12582912 bytes, enough for the 11063296 that the image buffer requires.
  const Buffer algo(12 << 20), image(12 << 20), dma(1 << 20);
  const buf_desc_t descs[] = {algo.ByAddress(), image.ByAddress(), dma.ByDescriptor()};
  const vqa_open_params_t params = {IMAGE_FMT_NV12_MOSA, kWidth, kHeight};
  // Taken after the frame and buffers exist, so that they belong to the baseline each pass must
  // return to.
  const size_t blocks = standin::LiveHeapBlocks(), threads = standin::LiveThreads();
  vqa_ctx* ctx = nullptr;
  vqa_algo_postproc_output_t out;
  // One full life in the order the states demand. A step that fails must leave the state as it
  // was, or its repetition would be refused.
  const std::function<int()> kLife[] = {
      [&] { return vqa_init(&ctx, nullptr); },
      [&] { return vqa_set_scratch_from_buf_desc_arr(ctx, 3, descs); },
      [&] { return vqa_open(ctx, &params); },
      [&] { return vqa_enter_lpm(ctx); },
      [&] { return vqa_exit_lpm(ctx); },
      [&] { return vqa_process(ctx, frame->image(), &out); },
      [&] { return vqa_close(ctx); },
      [&] { return vqa_unset_scratch(ctx); },
      [&] { return vqa_term(ctx); }};
  const LogCapture quiet;
  uint32_t n = 0;
  do {
    SCOPED_TRACE(n);
    standin::Reset();
    standin::SetVectorContexts(2);
    // Each pass fails a later call than the one before. The loop ends with the first pass in which
    // nothing failed, when n has gone beyond the last call.
    standin::Fail(Call::kAny, n++);
    // The second attempt runs only if the first one failed.
    for (const auto& step : kLife) ASSERT_TRUE(step() == VQA_OK || step() == VQA_OK);
    ASSERT_EQ(standin::LiveHeapBlocks(), blocks);
    ASSERT_EQ(standin::LiveThreads(), threads);
    ASSERT_EQ(standin::LiveDmaSessions(), 0u);
  } while (standin::FailedCalls() > 0);
  // Guards against a loop that ends early: n above 20 means that at least 20 passes met a failure.
  EXPECT_GT(n, 20u);
}

}  // namespace
}  // namespace test
