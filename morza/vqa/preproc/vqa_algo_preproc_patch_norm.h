// Sums of patches of the high-pass filter's output: where a frame has the most detail, and how
// much.
//
// The patch controls are such as the stage admits. Both process modes give the same result. The
// vector path gives VQA_ERR_SCRATCH unless the scratch holds its need from its first multiple of
// 128 on. `group` may be null; one that refuses the work gives VQA_FAILED. A failure leaves zeros.
#pragma once

#include <cstdint>

#include "morza/runtime/thread_group.h"
#include "morza/vqa/preproc/vqa_algo_preproc_ctrls.h"

struct vqa_algo_preproc_patch_t {
  uint32_t tl_x, tl_y;
  uint32_t sum;
};

extern "C" {

// The scratch, at any address, that serves both operations on such a plane. These always succeed.
MORZA_API int vqa_algo_preproc_patch_norm_max_patch_get_scratch_req(uint32_t width, uint32_t height,
                                                                    uint32_t num_threads,
                                                                    uint32_t* bytes);
// The same for 1920 × 1080 and the stage's workers.
MORZA_API int vqa_algo_preproc_patch_norm_max_patch_get_worst_scratch_req(uint32_t* bytes);

// Finds the first candidate, in reading order, with the largest sum. All zeros when the plane is
// too small for one. The scalar twin uses neither scratch nor group, and gives VQA_ERR_CTRL_RANGE
// when asked for more patches than one.
MORZA_API int vqa_algo_preproc_patch_norm_max_patch(
    uint32_t width, uint32_t height, uint32_t stride, const vqa_algo_preproc_patch_ctrls_t* patch,
    const uint8_t* plane, void* scratch, uint32_t scratch_size, bv_thread_group_impl_t* group,
    uint32_t process_mode, vqa_algo_preproc_patch_t* out);

// Sums the patch at `plane`, which may have any size.
MORZA_API int vqa_algo_preproc_patch_norm_one_patch_sum(uint32_t stride,
                                                        const vqa_algo_preproc_patch_ctrls_t* patch,
                                                        const uint8_t* plane, void* scratch,
                                                        uint32_t scratch_size,
                                                        bv_thread_group_impl_t* group,
                                                        uint32_t process_mode, uint32_t* sum);

}  // extern "C"
