// The rules of the preprocessing controls, which the stage and its kernels share.
#pragma once

#include <cstdint>
#include <numeric>

#include "morza/vqa/utils/vqa_common_utils.h"

// Of a process mode, any other value than VQA_PROCESS_MODE_BWE also selects the scalar twins.
constexpr uint32_t VQA_PROCESS_MODE_BWE = 0;
constexpr uint32_t VQA_PROCESS_MODE_REF = 1;

namespace vqa_algo_preproc {

constexpr uint32_t kKernelDim = 3;
constexpr uint32_t kKernelLength = kKernelDim * kKernelDim;
constexpr uint32_t kPatchSide = 256;
// The search sums the columns in groups of this many, so its steps are multiples of it.
constexpr uint32_t kSearchAlignment = 4;

constexpr roi_params_t kWholeFrame = {0, 0, VQA_MAX_FRAME_SIDE, VQA_MAX_FRAME_SIDE};

// Scratch is budgeted for a frame of this size, though the limits admit higher ones.
constexpr uint32_t kBudgetWidth = 1920;
constexpr uint32_t kBudgetHeight = 1080;

// Inline, since a stage tells the built-in kernel from a copy by its address.
inline constexpr int8_t kDefaultKernel[kKernelLength] = {0, -1, 0, -1, 4, -1, 0, -1, 0};

constexpr vqa_algo_preproc_ctrls_t kDefaultCtrls = {.filter = {kDefaultKernel, kKernelLength},
                                                    .patch = {.width = kPatchSide,
                                                              .height = kPatchSide,
                                                              .search_stride = 128,
                                                              .search_scanline = 128,
                                                              .n_top_patches = 1},
                                                    .roi = {0, 0, kPatchSide, kPatchSide},
                                                    .roi_enable = false};

constexpr vqa_algo_preproc_ctrls_limits_t kCtrlsLimits = {
    .filter = {.kernel = {INT8_MIN, INT8_MAX}, .kernel_len = {kKernelLength, kKernelLength}},
    .patch = {.width = {kPatchSide, kPatchSide},
              .height = {kPatchSide, kPatchSide},
              .search_stride = {kSearchAlignment, kPatchSide},
              .search_scanline = {kSearchAlignment, kPatchSide},
              .n_top_patches = {1, 1}},
    .roi = {.tl_x = {0, VQA_MAX_FRAME_SIDE},
            .tl_y = {0, VQA_MAX_FRAME_SIDE},
            .br_x = {0, VQA_MAX_FRAME_SIDE},
            .br_y = {0, VQA_MAX_FRAME_SIDE}}};

inline int32_t KernelSum(const int8_t* kernel) {
  return std::accumulate(kernel, kernel + kKernelLength, 0);
}

// The side of a kernel of that length. Fails, with `dim` untouched, for any length but 9.
MORZA_API int get_kernel_dim(uint32_t kernel_len, uint32_t* dim);

// Pulls the bottom-right corner into the frame or, if it is inside, up to the top-left corner.
MORZA_API void ClampRoI(uint32_t width, uint32_t height, roi_params_t& roi);

// Gives VQA_ERR_INVALID_PARAM unless the region has the size of a patch.
int ValidateRoIRes(const roi_params_t& roi, const vqa_algo_preproc_patch_ctrls_t& patch);

// With `opened`, an enabled region must also lie in a frame of the given size.
int ValidateCtrls(const vqa_algo_preproc_ctrls_t& ctrls, bool opened, uint32_t width,
                  uint32_t height);

}  // namespace vqa_algo_preproc
