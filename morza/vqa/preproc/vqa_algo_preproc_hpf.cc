/*
 * Runs a 3×3 kernel over a region of an 8-bit plane and writes one byte for each place where the
 * whole window fits. OutputDesc works out the size of the result both for the scratch queries and
 * for the filter itself, so the memory asked for matches what is written. The rows are split into
 * stripes for the workers, and the process mode picks the vector or the scalar filter for them.
 */
#include "morza/vqa/preproc/vqa_algo_preproc_hpf.h"

#include <algorithm>
#include <cstdlib>

#include "morza/runtime/memory.h"
#include "morza/vqa/preproc/vqa_algo_preproc_kernels.h"
#include "morza/vqa/preproc/vqa_algo_preproc_stripes.h"

using bv::kVectorBytes;
using namespace vqa_algo_preproc;

namespace {

image_plane_desc_t OutputDesc(uint32_t width, uint32_t height, roi_params_t region, uint32_t dim) {
  ClampRoI(width, height, region);
  const auto windows = [dim](int64_t begin, int64_t end) -> uint32_t {
    // A side of n pixels holds n + 1 − dim windows: 256 columns give 254. The 64-bit arithmetic
    // lets a region that is inverted or smaller than the kernel go negative, which then becomes 0.
    return std::max<int64_t>(end + 1 - begin - dim, 0);
  };
  const uint32_t out_width = windows(region.tl_x, region.br_x);
  const uint32_t out_height = windows(region.tl_y, region.br_y);
  return {.width = out_width,
          .height = out_height,
          .bpp = {1, 1},
          .stride = static_cast<uint32_t>(bv::RoundUp(out_width, kVectorBytes)),
          .scanlines = static_cast<uint32_t>(bv::RoundUp(out_height, kVectorBytes))};
}

// `corners` covers the top-left corners of the windows, so the reads go two rows and two columns
// past it. OutputDesc has left room for them.
void HpfStripeRef(const Area& corners, const int8_t* kernel, uint8_t* out, size_t out_stride) {
  const int32_t kernel_sum = KernelSum(kernel);
  const int32_t divisor = kernel_sum == 0 ? 1 : kernel_sum;
  for (uint32_t y = 0; y < corners.height; ++y) {
    for (uint32_t x = 0; x < corners.width; ++x) {
      int32_t response = 0;
      for (uint32_t r = 0; r < kKernelDim; ++r) {
        const uint8_t* row = bv::Row(corners.data, corners.stride, y + r);
        for (uint32_t c = 0; c < kKernelDim; ++c)
          response += kernel[r * kKernelDim + c] * row[x + c];
      }
      // Falls in brightness count like rises. With the default kernel, a pixel of 100 among
      // neighbours of 120 gives 400 − 480 = −80 and is stored as 80; one of 200 among 100s gives
      // 400 and is capped at 255.
      bv::Row(out, out_stride, y)[x] = std::min(std::abs(response / divisor), UINT8_MAX);
    }
  }
}

int VQAAlgoPreprocHpfMT(const Area& corners, const int8_t* kernel, uint32_t process_mode,
                        uint8_t* out, size_t out_stride, bv_thread_group_impl_t* group) {
  const auto filter = process_mode == VQA_PROCESS_MODE_BWE ? HpfStripeVec : HpfStripeRef;
  // A plane with fewer rows than workers is not split: 4 workers and 3 rows make one job.
  const uint32_t num_jobs = WorkerCount(group) > corners.height ? 1 : WorkerCount(group);
  return ForEachStripe(__func__, group, num_jobs, corners.height, [&](bv::RowRange rows) {
    // Neighbouring stripes read some of the same input rows, but each writes only its own output
    // rows.
    filter(corners.Rows(rows), kernel, bv::Row(out, out_stride, rows.begin), out_stride);
  });
}

}  // namespace

// The extra kVectorBytes pay for the gap that vqa_algo_preproc_hpf may skip to align the start of
// its output.
int vqa_algo_preproc_hpf_get_scratch_req(uint32_t width, uint32_t height,
                                         const vqa_algo_preproc_filter_ctrls_t* filter,
                                         const roi_params_t* region, uint32_t* bytes) {
  uint32_t dim = 0;
  BV_TRY_RET(get_kernel_dim(filter->kernel_len, &dim), "%s: Invalid kernel dimension, ret=%d\n");
  *bytes = bv::PlaneSize(OutputDesc(width, height, *region, dim)) + kVectorBytes;
  return VQA_OK;
}

int vqa_algo_preproc_hpf_get_worstcase_scratch_req(uint32_t* bytes) {
  return vqa_algo_preproc_hpf_get_scratch_req(kBudgetWidth, kBudgetHeight, &kDefaultCtrls.filter,
                                              &kWholeFrame, bytes);
}

int vqa_algo_preproc_hpf(uint32_t width, uint32_t height, uint32_t stride,
                         const vqa_algo_preproc_filter_ctrls_t* filter, const roi_params_t* region,
                         const uint8_t* plane, bv_thread_group_impl_t* group, uint32_t process_mode,
                         uint8_t* out, image_plane_desc_t* out_desc) {
  uint32_t dim = 0;
  const int rc = get_kernel_dim(filter->kernel_len, &dim);
  BV_REQUIRE(rc == VQA_OK, rc, "%s: Invalid kernel dimension=%lu, ret=%d\n", __func__, dim, rc);
  *out_desc = OutputDesc(width, height, *region, dim);
  // The descriptor is already written, so the caller sees the empty size. Returning here also
  // avoids forming a pointer from a region that may start outside the plane.
  if (out_desc->width == 0 || out_desc->height == 0) return VQA_OK;

  const Area corners = {bv::Row(plane, stride, region->tl_y) + region->tl_x, stride,
                        out_desc->width, out_desc->height};
  // The response starts at the first aligned address in `out`, and the caller has to look for it
  // there. The stride is a multiple of kVectorBytes, so every row is aligned.
  return VQAAlgoPreprocHpfMT(corners, filter->kernel, process_mode,
                             out + bv::AlignmentGap(bv::AddressOf(out), kVectorBytes),
                             out_desc->stride, group);
}
