// What the two engines share, through the names that each gives it.
#include <atomic>
#include <set>

#include "morza/super_res/super_res_defs.h"
#include "morza/super_res/super_res_dma.h"
#include "morza/super_res/super_res_thread_group.h"
#include "morza/vqa/utils/vqa_defs.h"
#include "morza/vqa/utils/vqa_thread_group.h"
#include "morza/vqa/vqa_dma.h"
#include "tests/support/fixtures.h"

namespace {

using bv::FrameLimits;
using bv::kNullLimits;
using standin::Call;

// As the tests below use them: the least width and height, the greatest, then the multiples that
// width, height, address and stride must keep to.
constexpr FrameLimits kLimits = {16, 8, 1920, 1080, 48, 2, 128, 96};

TEST(Limits, AdmitSizesInRangeAndAligned) {
  // Most refusals isolate one rule. 1968 is 41 × 48 but above 1920, 64 is in range but no multiple
  // of 48, 6 is even but below 8, 1082 is even but above 1080, and 9 is odd. The last two rows
  // show that even an empty size is not admitted by limits that are null or universal.
  const struct {
    FrameLimits limits;
    uint32_t width, height;
    bool admitted;
  } kCases[] = {
      {kLimits, 48, 8, true},     {kLimits, 1920, 1080, true},
      {kLimits, 0, 8, false},     {kLimits, 1968, 8, false},
      {kLimits, 64, 8, false},    {kLimits, 48, 6, false},
      {kLimits, 48, 1082, false}, {kLimits, 48, 9, false},
      {kNullLimits, 0, 0, false}, {bv::kUniversalLimits, 0, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(super_res_limits_query_res_compliant(&c.limits, c.width, c.height), c.admitted);
    EXPECT_EQ(vqa_limits_query_res_compliant(&c.limits, c.width, c.height), c.admitted);
  }
  // A null pointer to limits has to admit nothing, even a size or stride that kLimits would take.
  EXPECT_FALSE(super_res_limits_query_res_compliant(nullptr, 48, 8));
  EXPECT_FALSE(vqa_limits_query_stride_compliant(nullptr, 96));
}

TEST(Limits, AdmitImagesByStrideAndAddress) {
  // The same size passes below once the stride is aligned to 96, so it is the stride that is
  // refused here.
  EXPECT_FALSE(
      super_res_limits_query_image_compliant(&kLimits, test::Frame(IMAGE_FMT_NV12, 48, 8).image()));
  test::Frame frame(IMAGE_FMT_NV12, 48, 8, /*stride_align=*/96);
  EXPECT_TRUE(super_res_limits_query_image_compliant(&kLimits, frame.image()));
  // Moves the data off its multiple of 128. The format description holds no address, so it still
  // passes.
  frame.image()->buf_desc->offset = 64;
  EXPECT_FALSE(super_res_limits_query_image_compliant(&kLimits, frame.image()));
  EXPECT_TRUE(super_res_limits_query_image_fmt_desc_compliant(&kLimits, &frame.image()->fmt_desc));
}

TEST(Limits, RoundUpPastTheMinimumAndTheMaximum) {
  // 40 × 48 is 1920, short of 1930, so the result is 1968 although that exceeds the greatest
  // width. Rounding does not promise a size that the limits admit.
  EXPECT_EQ(super_res_limits_get_upper_compliant_width(&kLimits, 1930), 41 * 48);
  // Rounding 1 up to an even height would give 2; the least height raises it to 8.
  EXPECT_EQ(vqa_limits_get_upper_compliant_height(&kLimits, 1), 8);
  EXPECT_EQ(vqa_limits_get_upper_compliant_stride(&kLimits, 97), 192);
  EXPECT_EQ(super_res_limits_get_upper_compliant_stride(&bv::kUniversalLimits, 97), 0);
}

TEST(Limits, IntersectInPlace) {
  FrameLimits limits = {32, 4, 4096, 720, 32, 3, 4096, 128};
  // The output is also the first input, so a field must not be overwritten while it is still
  // needed. The larger minimum and the smaller maximum win, and the multiples combine to their
  // least common multiple: 48 and 32 give 96, 2 and 3 give 6, 96 and 128 give 384.
  super_res_limits_get_intersection(&limits, &kLimits, &limits);
  EXPECT_EQ(limits, (FrameLimits{32, 8, 1920, 720, 96, 6, 4096, 384}));
  // A missing operand empties the result; it does not count as unrestricted.
  vqa_limits_get_intersection(&limits, nullptr, &limits);
  EXPECT_EQ(limits, kNullLimits);
}

TEST(ScratchManager, CountsPaddingAndSurvivesARefusal) {
  const test::Buffer buffer(8192);
  bv::ScratchManager mgr;
  EXPECT_EQ(scratch_mgr_init(&mgr, nullptr, 1), SUPER_RES_FAILED);
  EXPECT_EQ(vqa_scratch_mgr_init(&mgr, nullptr, 1), VQA_ERR_NULL_ARG);
  // Starting at 564 leaves 7628 bytes, but aligning to 4096 uses up 3532 of them and leaves
  // exactly 4096. So 4097 must be refused although it is less than 7628, and 4096 must then still
  // fit, to the last byte.
  ASSERT_EQ(scratch_mgr_init(&mgr, buffer.data() + 564, 8192 - 564), SUPER_RES_OK);
  EXPECT_EQ(scratch_mgr_alloc(&mgr, 4097, 4096), nullptr);
  // Goes through the other engine's name on the same manager, so both have to work on the same
  // state.
  EXPECT_EQ(vqa_scratch_mgr_alloc(&mgr, 4096, 4096), buffer.data() + 4096);
  EXPECT_EQ(scratch_mgr_alloc(&mgr, 1, 1), nullptr);
}

TEST(ScaleFactor, IsTheFirstThatFitsBothDirections) {
  constexpr scale_factor_t kNone = {};
  // The ratio need not be exact: 7 × 3 is 21, yet 22 passes as threefold, and 10 passes for 7 ×
  // 3/2. In the last case the width doubles while the height grows by half, and no single factor
  // serves both.
  const struct {
    uint32_t in_width, in_height, out_width, out_height;
    scale_factor_t factor;
  } kCases[] = {
      {1920, 1080, 1920, 1080, {1, 1}},
      {1919, 1080, 1920, 1080, {1, 1}},
      {2, 2, 4, 4, {2, 1}},
      {7, 8, 22, 24, {3, 1}},
      {7, 1080, 10, 1620, {3, 2}},
      {1920, 1080, 3840, 1620, kNone},
  };
  for (const auto& c : kCases) {
    scale_factor_t factor = kNone;
    // The output size comes before the input size here, the reverse of the table's order.
    EXPECT_EQ(get_scale_factor(c.out_width, c.out_height, c.in_width, c.in_height, &factor),
              c.factor == kNone ? SUPER_RES_FAILED : SUPER_RES_OK);
    EXPECT_EQ(factor, c.factor);
  }
}

TEST(Workers, RunOnLentStacksAtTheAskedPriority) {
  // Each of the eight workers gets an equal share of the buffer, so the last one's stack starts at
  // the seventh multiple.
  constexpr uint32_t kStack = 32768;
  const test::Buffer stacks(8 * kStack);
  bv_thread_group_impl_t group;
  ASSERT_EQ(super_res_thread_group_init(&group, 8, -10, stacks.data(), stacks.size()), BV_OK);
  const tavos_thread_attr_t last = standin::LastThreadAttr();
  // The requested -10 shows up as 10 more than the calling thread's own number.
  EXPECT_EQ(last.priority, tavos_thread_get_priority(tavos_thread_get_id()) + 10);
  EXPECT_EQ(last.stack_addr, stacks.data() + 7 * kStack);

  std::atomic<int> runs = 0;
  // There is one task more than there are workers, so that the refused call below still points at
  // nine real tasks.
  const std::vector<bv_thread_group_task_t> tasks(
      9, {[](void* count) { ++*static_cast<std::atomic<int>*>(count); }, &runs});
  EXPECT_EQ(super_res_thread_group_execute(&group, 8, nullptr, 0), BV_OK);
  // Waits for the tasks, which the count read below relies on; a `wait` of 2 must serve as well as
  // 1.
  EXPECT_EQ(vqa_thread_group_execute(&group, 8, tasks.data(), /*wait=*/2), BV_OK);
  EXPECT_REFUSED(super_res_thread_group_execute(&group, 9, tasks.data(), 1), BV_FAILED,
                 "Failed to execute thread group");
  // Still 8, so the refused group of nine ran none of its tasks.
  EXPECT_EQ(runs, 8);
  super_res_thread_group_destroy(&group);
}

TEST(Workers, FailedStartsLeaveNothing) {
  bv_thread_group_impl_t group;
  EXPECT_REFUSED(vqa_thread_group_init(nullptr, 1, nullptr, 8), VQA_ERR_NULL_ARG,
                 "CheckArgNotNull: Received NULL arg arg");
  EXPECT_REFUSED(vqa_thread_group_init(&group, 9, nullptr, 72), BV_FAILED,
                 "Number of threads 9 requested exceeds the max allowed 8.");
  // 24 bytes for two threads leave 12 each, too little for a stack.
  EXPECT_REFUSED(vqa_thread_group_init(&group, 2, nullptr, 24), BV_FAILED, "Failed to set stack");
  // The priority is refused even though no thread is asked for.
  EXPECT_REFUSED(super_res_thread_group_init(&group, 0, 1, nullptr, 0), BV_FAILED,
                 "Failed to get priority");
  const test::LogCapture log;
  // Raises n to move the failure along the calls that starting a group makes. A failed round is
  // not followed by a destroy, so init has to undo its own partial work. Only the group of the
  // last round is destroyed, after the loop.
  for (uint32_t n = 0;; ++n) {
    standin::Fail(Call::kAny, n);
    const int rc = vqa_thread_group_init(&group, 2, nullptr, 65536);
    if (standin::FailedCalls() == n) break;
    ASSERT_EQ(rc, BV_FAILED);
  }
  vqa_thread_group_destroy(&group);
}

TEST(Dma, EachEngineTakesItsOwnFormats) {
  const std::set<int> super_res = {1, 2, 4, 5, 7, 8, 9, 10, 17, 18, 20, 21, 22, 23};
  const std::set<int> vqa = {1, 4, 7, 9, 17, 20, 22};
  // Runs well past the listed ids, so that unknown values are seen to be refused too.
  for (int id = 0; id < 300; ++id) {
    const auto fmt = static_cast<image_fmt_t>(id);
    EXPECT_EQ(super_res_dma_query_fmt_supported(fmt), super_res.contains(id)) << id;
    EXPECT_EQ(vqa_dma_query_fmt_supported(nullptr, fmt), vqa.contains(id)) << id;
  }
}

TEST(Dma, OnlyTheSuperResolutionAlignsHeightsToScanlines) {
  // A null slot is enough, because limits can be asked for before an engine is initialised.
  const vqa_dma_slot_t slot = nullptr;
  FrameLimits limits;
  EXPECT_EQ(super_res_dma_get_limits(IMAGE_FMT_NV12, &limits), BV_OK);
  EXPECT_EQ(limits, (FrameLimits{32, 16, 4096, 4096, 2, 8, 4096, 32}));
  EXPECT_EQ(super_res_dma_get_worst_case_limits(&limits), BV_OK);
  EXPECT_EQ(limits, (FrameLimits{48, 16, 4096, 4096, 2, 8, 4096, 192}));
  // The failed query must overwrite the limits left by the call before it, or a caller that
  // ignores the result would go on with those.
  EXPECT_REFUSED(super_res_dma_get_limits(IMAGE_FMT_RGB888, &limits), BV_FAILED,
                 "super_res_dma_get_limits: Failed to get image limits");
  EXPECT_EQ(limits, kNullLimits);

  vqa_dma_get_worst_case_limits(&slot, &limits);
  // Differs from the other engine's worst case in one number, the 2 where that has 8.
  EXPECT_EQ(limits, (FrameLimits{48, 16, 4096, 4096, 2, 2, 4096, 192}));
  vqa_dma_get_limits(&slot, IMAGE_FMT_ZR10_MOSA, /*relaxed=*/true, &limits);
  EXPECT_EQ(limits, (FrameLimits{48, 8, 4096, 4096, 1, 1, 4096, 1}));
  // No status is checked here; the refusal shows in the limits, which come back null.
  vqa_dma_get_limits(&slot, IMAGE_FMT_NV12, /*relaxed=*/false, &limits);
  EXPECT_EQ(limits, kNullLimits);
}

TEST(Dma, AFailedInitAndASecondDestroyAreHarmless) {
  super_res_dma_ctx_t ctx;
  for (uint32_t n : {0, 1}) {
    // Plants a pointer that is no app. The destroy below would follow it unless the failed init
    // had cleared it.
    ctx.app = reinterpret_cast<bv::dma::MosadmaApp*>(&ctx);
    // The two rounds fail different allocations, so init is stopped at two depths.
    standin::Fail(Call::kAllocate, n);
    EXPECT_REFUSED(super_res_dma_init(&ctx), BV_FAILED, "Failed to initialize MOSADMA app");
    super_res_dma_destroy(&ctx);
  }
  ASSERT_EQ(super_res_dma_init(&ctx), BV_OK);
  super_res_dma_destroy(&ctx);
  // Works only if the first destroy leaves the context marked as empty.
  super_res_dma_destroy(&ctx);
}

TEST(Dma, StaysClosedWhenItsScratchBlockDoesNotFit) {
  const test::Frame linear(IMAGE_FMT_NV12, 128, 32);
  const test::Buffer buffer(bv::dma::MosadmaApp::GetScratchBufProp().size);
  // Offers one byte less than the app asks for.
  vqa_scratch_mgr_t scratch = {buffer.data(), buffer.size() - 1};
  vqa_dma_slot_t slot;
  ASSERT_EQ(vqa_dma_init(&slot), VQA_OK);
  EXPECT_EQ(vqa_dma_open(&slot, &linear.image()->fmt_desc, IMAGE_FMT_NV12_MOSA, &scratch),
            VQA_FAILED);
  // The scratch is checked before the device is opened, so a refusal leaves nothing to close and
  // the slot can be destroyed directly.
  EXPECT_EQ(standin::CallCount(Call::kDmaOpen), 0);
  vqa_dma_destroy(&slot);
}

TEST(Dma, OneEngineDecodesWhatTheOtherEncoded) {
  test::Frame picture(IMAGE_FMT_NV21, 128, 32), decoded(IMAGE_FMT_NV21, 128, 32);
  test::Frame compressed(IMAGE_FMT_NV21_MOSA, 128, 32);
  test::FillRandom(picture.buffer().bytes(), 1);
  uint32_t size;
  vqa_dma_get_scratch_size(nullptr, &size);
  // The spare byte lets the decoder's scratch start one byte in and still have its full size.
  const test::Buffer scratch(size + 1);

  super_res_dma_ctx_t encoder;
  const bv::dma::FmtDesc pair = super_res_dma_get_fmt_desc(IMAGE_FMT_NV21);
  const buf_desc_t buf = scratch.ByAddress();
  ASSERT_EQ(super_res_dma_init(&encoder), BV_OK);
  EXPECT_EQ(super_res_dma_open(&encoder, pair, {pair, 128, 32, true}, &buf), BV_OK);
  EXPECT_EQ(super_res_dma_encode(&encoder, picture.image(), compressed.image()), BV_OK);
  // The encoder is gone before the decoder opens, since both use the same scratch buffer.
  super_res_dma_destroy(&encoder);

  vqa_dma_slot_t decoder;
  // Opening succeeds only if the reported size already allows for the padding that an odd start
  // address needs.
  vqa_scratch_mgr_t unaligned = {scratch.data() + 1, size};
  ASSERT_EQ(vqa_dma_init(&decoder), BV_OK);
  EXPECT_EQ(vqa_dma_open(&decoder, &decoded.image()->fmt_desc, IMAGE_FMT_NV21_MOSA, &unaligned),
            BV_OK);
  EXPECT_EQ(vqa_dma_enter_lpm(&decoder), BV_OK);
  // The same decode is refused in low-power mode and accepted after it, without opening again.
  EXPECT_REFUSED(vqa_dma_decode(&decoder, compressed.image(), decoded.image()), VQA_FAILED,
                 "invalid state");
  EXPECT_EQ(vqa_dma_exit_lpm(&decoder), BV_OK);
  EXPECT_EQ(vqa_dma_decode(&decoder, compressed.image(), decoded.image()), BV_OK);
  // The random content makes a lost or misplaced block show up as a difference.
  EXPECT_TRUE(test::SamePicture(decoded.image(), picture.image()));
  EXPECT_EQ(vqa_dma_close(&decoder), BV_OK);
  vqa_dma_destroy(&decoder);
  // Destroying clears the caller's slot as well.
  EXPECT_EQ(decoder, nullptr);
}

}  // namespace
