/*
 * Checks a record of preprocessing controls and fits its region to a frame, without keeping any
 * state. ValidateCtrls is the gate, and goes from single values to the rules between them: first
 * the pointer and the ranges, then the kernel sum and the search steps, and last the region. For
 * an opened stage it runs ClampRoI before ValidateRoIRes, so the size is judged after the cut.
 */
#include "morza/vqa/preproc/vqa_algo_preproc_ctrls.h"

#include <algorithm>
#include <bit>

namespace vqa_algo_preproc {
namespace {

bool AllInRange(const vqa_algo_preproc_ctrls_t& ctrls) {
  return VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, filter.kernel_len) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, patch.width) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, patch.height) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, patch.search_stride) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, patch.search_scanline) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, patch.n_top_patches) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, roi.tl_x) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, roi.tl_y) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, roi.br_x) &&
         VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, roi.br_y);
}

}  // namespace

int get_kernel_dim(uint32_t kernel_len, uint32_t* dim) {
  if (kernel_len != kKernelLength) return VQA_FAILED;
  *dim = kKernelDim;
  return VQA_OK;
}

void ClampRoI(uint32_t width, uint32_t height, roi_params_t& roi) {
  // The top-left corner never moves. In a frame 1920 wide, columns 2000 to 2100 become 2000 to
  // 1920, a difference that ValidateRoIRes refuses.
  roi.br_x = roi.br_x > width ? width : std::max(roi.br_x, roi.tl_x);
  roi.br_y = roi.br_y > height ? height : std::max(roi.br_y, roi.tl_y);
}

int ValidateRoIRes(const roi_params_t& roi, const vqa_algo_preproc_patch_ctrls_t& patch) {
  BV_REQUIRE(
      roi.br_x - roi.tl_x == patch.width && roi.br_y - roi.tl_y == patch.height,
      VQA_ERR_INVALID_PARAM,
      "%s, invalid RoI=[%lu, %lu, %lu, %lu], must be exactly the same as patch size: %lux%lu",
      __func__, roi.tl_x, roi.tl_y, roi.br_x, roi.br_y, patch.width, patch.height);
  return VQA_OK;
}

int ValidateCtrls(const vqa_algo_preproc_ctrls_t& ctrls, bool opened, uint32_t width,
                  uint32_t height) {
  if (CheckArgNotNull(ctrls.filter.kernel)) return VQA_ERR_NULL_ARG;
  // Must precede KernelSum, which reads nine values whatever `kernel_len` says.
  if (!AllInRange(ctrls)) return VQA_ERR_CTRL_RANGE;

  // The vector path divides by shifting.
  const int32_t sum = KernelSum(ctrls.filter.kernel);
  // Zero has no bits set and passes, as with the default kernel: 4 − 4 = 0. A negative sum fails,
  // since −4 has 30 bits set.
  BV_REQUIRE(std::popcount(static_cast<uint32_t>(sum)) <= 1, VQA_ERR_INVALID_PARAM,
             "%s, invalid kernel sum=%ld, it must be power of 2 or 0!", __func__, sum);
  BV_REQUIRE(bv::IsMultiple(ctrls.patch.search_stride, kSearchAlignment), VQA_ERR_CTRL_RANGE,
             "%s: Arg %s not aligned to %d!\n", __func__, "patch.search_stride", kSearchAlignment);
  BV_REQUIRE(bv::IsMultiple(ctrls.patch.search_scanline, kSearchAlignment), VQA_ERR_CTRL_RANGE,
             "%s: Arg %s not aligned to %d!\n", __func__, "patch.search_scanline",
             kSearchAlignment);

  if (!ctrls.roi_enable) return VQA_OK;
  roi_params_t roi = ctrls.roi;
  // Rows 824 to 1200 are 376 high and fail before an open, but in an opened frame of 1080 rows
  // they are cut to 256 and pass.
  if (opened) ClampRoI(width, height, roi);
  return ValidateRoIRes(roi, ctrls.patch);
}

}  // namespace vqa_algo_preproc
