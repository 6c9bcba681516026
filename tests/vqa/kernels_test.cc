// The high-pass filter and the patch sums.
#include <gmock/gmock.h>

#include <array>
#include <cstring>

#include "morza/vqa/preproc/vqa_algo_preproc_hpf.h"
#include "morza/vqa/preproc/vqa_algo_preproc_patch_norm.h"
#include "tests/support/kernel_harness.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using Taps = std::array<int8_t, 9>;
using PatchCtrls = vqa_algo_preproc_patch_ctrls_t;

constexpr uint32_t kVector = VQA_PROCESS_MODE_BWE, kTwin = VQA_PROCESS_MODE_REF;
constexpr Taps kLaplacian = {0, -1, 0, -1, 4, -1, 0, -1, 0};
// Larger than the planes it is used on, so it selects a whole plane: the filter clips a region to
// the plane.
constexpr roi_params_t kAll = {0, 0, 1920, 1920};

// Nine taps make a 3 × 3 window, so the output has two columns and two rows fewer than the clipped
// region. `out` may be null when that leaves nothing to write.
int Filter(const Plane& in, const Taps& taps, roi_params_t region, uint32_t mode, uint8_t* out,
           image_plane_desc_t* out_desc, bv_thread_group_impl_t* group = nullptr) {
  const vqa_algo_preproc_filter_ctrls_t filter = {taps.data(), 9};
  return vqa_algo_preproc_hpf(in.desc()->width, in.desc()->height, in.desc()->stride, &filter,
                              &region, in.data(), group, mode, out, out_desc);
}

int Search(const Plane& in, const PatchCtrls& patch, std::span<uint8_t> scratch, uint32_t mode,
           vqa_algo_preproc_patch_t* best, bv_thread_group_impl_t* group = nullptr) {
  return vqa_algo_preproc_patch_norm_max_patch(in.desc()->width, in.desc()->height,
                                               in.desc()->stride, &patch, in.data(), scratch.data(),
                                               scratch.size(), group, mode, best);
}

int Sum(const Plane& in, std::span<uint8_t> scratch, uint32_t mode, uint32_t* sum,
        bv_thread_group_impl_t* group = nullptr) {
  const PatchCtrls patch = {in.desc()->width, in.desc()->height};
  return vqa_algo_preproc_patch_norm_one_patch_sum(
      in.desc()->stride, &patch, in.data(), scratch.data(), scratch.size(), group, mode, sum);
}

// These kernels use every worker of their group, so each run gets a group of just its workers.
template <class Run>
void ExpectModesAgree(KernelHarness& harness, const KernelCase& kernel_case, Run run) {
  const auto in_mode = [&](uint32_t mode) {
    return [&run, mode](const KernelCall& call) {
      if (!call.threads) return run(call.in[0], call.out[0], mode, nullptr);
      // A shallow copy with a smaller count reaches the same workers, but just the first
      // `num_threads` of them. It lives on this stack frame, so `run` has to be done with the
      // group when it returns.
      bv_thread_group_impl_t first_workers = *call.threads->thread_group;
      first_workers.num_threads = call.threads->num_threads;
      return run(call.in[0], call.out[0], mode, &first_workers);
    };
  };
  harness.ExpectSame(kernel_case, in_mode(kVector), in_mode(kTwin));
}

TEST(HighPass, VectorPathMatchesTheTwin) {
  // With pixels up to 255, the third kernel spans ±128 × 255 = ±32640, which a signed 16-bit value
  // holds, while the fourth reaches 129 × 255 = 32895, past 32767. The fifth sums to 8 × 127 + 8 =
  // 1024, and the last spans ±512 × 255 = ±130560. Each sum is 0 or a power of two.
  constexpr Taps kKernels[] = {
      kLaplacian,
      {1, -2, 3, -4, 5, 6, -7, 8, -2},                   // No symmetry, and a sum of 8.
      {0, -128, 0, 64, 0, 64, 0, 0, 0},                  // The largest responses of 16 bits,
      {0, -1, 0, 65, 0, 64, 0, 0, 0},                    // one beyond them,
      {127, 127, 127, 127, 127, 127, 127, 127, 8},       // the largest sum,
      {-128, 127, -128, 127, 4, 127, -128, 127, -128}};  // and the widest swing.
  KernelHarness harness("FilterStripe");
  for (const Taps& taps : kKernels) {
    for (const uint32_t width : kAwkwardWidths) {
      // A region that starts at any column, and reaches past the plane.
      const uint32_t left = width % 5, top = width % 3, height = 1 + width % 11;
      // The input has two more columns and rows than the result, for the border of the window. A
      // width of 7 gives left 2, top 1 and height 8: the plane is 11 × 11, the clipped region 9 ×
      // 10, and the result 7 × 8.
      ExpectModesAgree(
          harness, {{{left + width + 2, top + height + 2}}, {{width, height}}, true},
          [&](const Plane& in, const Plane& out, uint32_t mode, auto group) {
            image_plane_desc_t desc;
            return Filter(in, taps, {left, top, 1920, 1920}, mode, out.data(), &desc, group);
          });
    }
  }
}

TEST(HighPass, TwinGivesHandWorkedValues) {
  const Plane in({5, 3}, {1, 2, 3, 9, 0, 4, 50, 6, 200, 0, 7, 8, 10, 9, 0});
  const Plane out({3, 1});
  const auto filtered = [&](const Taps& taps) {
    image_plane_desc_t desc;
    EXPECT_EQ(Filter(in, taps, kAll, kTwin, out.data(), &desc), VQA_OK);
    EXPECT_EQ(desc, (image_plane_desc_t{3, 1, {1, 1}, 128, 128}));
    return out.Samples();
  };
  // The middle window gives 4 × 6 − 3 − 50 − 200 − 10 = −239, stored as its magnitude; the last
  // gives 800 − 24 = 776, capped at 255. The sign goes before the division below: 46 / 4 is cut to
  // 11, while shifting −46 right by 2 would give −12.
  EXPECT_THAT(filtered(kLaplacian), ElementsAre(180, 239, 255));
  // 6 × 3 − 2 × 4 = 10, 6 × 9 − 2 × 50 = −46 and 6 × 0 − 2 × 6 = −12, each over 4.
  EXPECT_THAT(filtered({0, 0, 6, -2, 0, 0, 0, 0, 0}), ElementsAre(2, 11, 3));
}

TEST(HighPass, WritesOnlyTheDescriptorForAnEmptyRegion) {
  const Plane in({40, 40});
  for (const uint32_t mode : {kVector, kTwin}) {
    // No columns, then two rows where a window needs three, then a start beyond the last column.
    // Each counts as success. The descriptor starts as 7 × 7, so a size of 0 shows that it was
    // written.
    for (const roi_params_t region : {roi_params_t{5, 0, 5, 40}, {0, 0, 40, 2}, {50, 0, 60, 40}}) {
      image_plane_desc_t desc = {7, 7};
      EXPECT_EQ(Filter(in, kLaplacian, region, mode, nullptr, &desc), VQA_OK);
      EXPECT_EQ(bv::PlaneSize(desc), 0u);
    }
  }
}

TEST(HighPass, AlignsItsOutputWithinTheRequirement) {
  const Plane in({3, 3}, {0, 0, 0, 0, 9, 0, 0, 0, 0});
  vqa_algo_preproc_filter_ctrls_t filter = {kLaplacian.data(), 9};
  uint32_t bytes = 0;
  EXPECT_EQ(vqa_algo_preproc_hpf_get_scratch_req(3, 3, &filter, &kAll, &bytes), VQA_OK);
  EXPECT_EQ(bytes, 128u * 128 + 128);
  const Buffer out(bytes);
  image_plane_desc_t desc;
  // From 1 byte in, the filter skips 127 bytes to the next multiple of 128, so 4 × 9 = 36 lands at
  // offset 128. The plane of 128 × 128 bytes then ends exactly at the buffer's end.
  EXPECT_EQ(Filter(in, kLaplacian, kAll, kVector, out.data() + 1, &desc), VQA_OK);
  EXPECT_EQ(out.data()[128], 36);

  filter.kernel_len = 8;
  EXPECT_REFUSED(vqa_algo_preproc_hpf_get_scratch_req(3, 3, &filter, &kAll, &bytes), VQA_FAILED,
                 "Invalid kernel dimension, ret=1");
  EXPECT_REFUSED(vqa_algo_preproc_hpf(3, 3, 128, &filter, &kAll, in.data(), nullptr, kVector,
                                      out.data(), &desc),
                 VQA_FAILED, "vqa_algo_preproc_hpf: Invalid kernel dimension=0, ret=1");
}

TEST(PatchSearch, VectorPathMatchesTheTwin) {
  constexpr struct {
    // The cases vary how candidates fit. On 514 × 390, steps of 128 allow 3 × 2 patches, as 256 +
    // 256 ≤ 514 and 128 + 256 ≤ 390. The plane of width 254 has none.
    PlaneShape plane;
    PatchCtrls patch;
  } kCases[] = {{{514, 390}, {256, 256, 128, 128, 1}}, {{513, 512}, {256, 256, 256, 256, 1}},
                {{283, 266}, {256, 256, 12, 4, 1}},    {{256, 300}, {256, 256, 4, 20, 1}},
                {{254, 510}, {256, 256, 128, 128, 1}}, {{131, 77}, {16, 16, 4, 4, 1}},
                {{67, 100}, {8, 32, 20, 24, 1}},       {{15, 9}, {4, 4, 4, 4, 1}}};
  KernelHarness harness("SumStripe");
  for (const auto& c : kCases) {
    uint32_t bytes = 0;
    vqa_algo_preproc_patch_norm_max_patch_get_scratch_req(c.plane.width, c.plane.height, 8, &bytes);
    // Nonzero and shared by the runs, so a kernel that counts on cleared scratch would show up.
    std::vector<uint8_t> scratch(bytes, 0xEE);
    ExpectModesAgree(harness, {{c.plane}, {{sizeof(vqa_algo_preproc_patch_t), 1}}},
                     [&](const Plane& in, const Plane& out, uint32_t mode, auto group) {
                       vqa_algo_preproc_patch_t best;
                       const int rc = Search(in, c.patch, scratch, mode, &best, group);
                       std::memcpy(out.data(), &best, sizeof best);
                       return rc;
                     });
  }
}

TEST(PatchSearch, TakesTheFirstOfTheLargestSums) {
  const Plane in({14, 12});
  // Candidates start at columns 0, 4 and 8: one at 12 would end at 16, past the width of 14.
  for (uint32_t y = 0; y < 12; ++y) std::memset(in.Row(y).data(), 0, 14);
  const Buffer scratch(4096);
  const auto best = [&](uint32_t patch_width = 4) {
    vqa_algo_preproc_patch_t found = {9, 9, 9};
    EXPECT_EQ(Search(in, {patch_width, 4, 4, 4, 1}, scratch.bytes(), kTwin, &found), VQA_OK);
    return found;
  };
  EXPECT_THAT(best(), FieldsAre(0, 0, 0));
  in.Row(0)[13] = 200;  // In no candidate.
  // These pixels lie in the candidates at (0, 8) and (8, 4). Their sums tie at 30, and the upper
  // row of candidates comes first.
  in.Row(8)[0] = in.Row(7)[11] = 30;
  EXPECT_THAT(best(), FieldsAre(8, 4, 30));
  // Opposite corners of the candidate at (4, 4): both must count to tie with (8, 4), which lies
  // further right.
  in.Row(4)[4] = in.Row(7)[7] = 15;
  EXPECT_THAT(best(), FieldsAre(4, 4, 30));
  EXPECT_THAT(best(16), FieldsAre(0, 0, 0));
  // The last row of candidates ends on the plane's last row, and only its last one has detail.
  for (uint32_t y = 0; y < 12; ++y) std::memset(in.Row(y).data(), 0, 14);
  in.Row(11)[11] = 9;
  EXPECT_THAT(best(), FieldsAre(8, 8, 9));
}

TEST(PatchSum, VectorPathMatchesTheTwin) {
  KernelHarness harness("SumArea");
  const Buffer scratch(8 * 256);
  for (const PlaneShape shape : {PlaneShape{256, 256}, {254, 255}, {65, 3}, {1, 1}}) {
    ExpectModesAgree(harness, {{shape}, {{sizeof(uint32_t), 1}}},
                     [&](const Plane& in, const Plane& out, uint32_t mode, auto group) {
                       uint32_t sum = 9;
                       const int rc = Sum(in, scratch.bytes(), mode, &sum, group);
                       std::memcpy(out.data(), &sum, sizeof sum);
                       return rc;
                     });
  }
  // Four rows don't divide evenly among three workers, and the parts must still add up to 28 + 255
  // = 283. The reference mode needs no scratch here.
  Workers workers(3);
  uint32_t sum = 9;
  EXPECT_EQ(Sum(Plane({2, 4}, {1, 2, 3, 4, 5, 6, 7, 255}), {}, kTwin, &sum, workers.group()),
            VQA_OK);
  EXPECT_EQ(sum, 283u);
}

TEST(PatchKernels, RefuseShortScratchAndABusyGroup) {
  const Plane in({256, 256});
  const PatchCtrls patch = {256, 256, 128, 128, 1};
  const Buffer buffer(256 * 258 + 128);
  const std::span<uint8_t> scratch = buffer.bytes();
  Workers workers(2);
  vqa_algo_preproc_patch_t best;
  uint32_t sum;
  EXPECT_EQ(Search(in, patch, scratch.first(256 * 258), kVector, &best), VQA_OK);
  // Starting one byte past an aligned address costs 127 bytes of padding: 66048 + 127 = 66175.
  EXPECT_REFUSED(Search(in, patch, scratch.subspan(1, 256 * 258), kVector, &best), VQA_ERR_SCRATCH,
                 "max_patch, invalid scratch len: 66048, requires 66175");
  EXPECT_EQ(Sum(in, scratch.first(512), kVector, &sum, workers.group()), VQA_OK);
  // Two workers need 256 bytes each, and offset 120 lies 8 bytes before the next multiple of 128,
  // hence 520.
  EXPECT_REFUSED(Sum(in, scratch.subspan(120, 512), kVector, &sum, workers.group()),
                 VQA_ERR_SCRATCH, "one_patch_sum, invalid scratch len: 512, requires 520");
  EXPECT_REFUSED(Search(in, {256, 256, 128, 128, 2}, {}, kTwin, &best), VQA_ERR_CTRL_RANGE,
                 "Only 1 top patch is supported now.");

  const bv_thread_group_task_t idle = {};
  // Starting a task without waiting leaves the group taken. The next execute returns 1, which each
  // threaded kernel must pass on as VQA_FAILED, in either mode.
  ASSERT_EQ(bv_thread_group_execute(workers.group(), &idle, 1, /*wait=*/false), BV_OK);
  image_plane_desc_t desc;
  EXPECT_REFUSED(Filter(in, kLaplacian, kAll, kVector, scratch.data(), &desc, workers.group()),
                 VQA_FAILED, "VQAAlgoPreprocHpfMT: Failed to execute on thread group: 1");
  EXPECT_REFUSED(Search(in, patch, scratch, kVector, &best, workers.group()), VQA_FAILED,
                 "ComputeStripeSumFrameMT: Failed to execute on thread group: 1");
  EXPECT_REFUSED(Sum(in, scratch, kTwin, &sum, workers.group()), VQA_FAILED,
                 "ComputeOnePatchSumMT: Failed to execute on thread group: 1");
}

}  // namespace
}  // namespace test
