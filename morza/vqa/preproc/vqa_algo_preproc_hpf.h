// The high-pass filter, which measures the local detail of 8-bit luma.
//
// An output pixel is the magnitude of the 3 × 3 kernel's response, divided by the kernel's sum
// unless that is 0, and saturated to a byte. The region is clamped to the plane, and the output has
// a pixel for each window inside it: two columns and two rows fewer. A kernel of another length
// than 9 gives VQA_FAILED, with nothing written.
#pragma once

#include <cstdint>

#include "morza/image/plane.h"
#include "morza/runtime/thread_group.h"
#include "morza/vqa/preproc/vqa_algo_preproc_ctrls.h"

extern "C" {

// The bytes that the output takes, at any address.
MORZA_API int vqa_algo_preproc_hpf_get_scratch_req(uint32_t width, uint32_t height,
                                                   const vqa_algo_preproc_filter_ctrls_t* filter,
                                                   const roi_params_t* region, uint32_t* bytes);
// The same for the whole of a 1920 × 1080 plane.
MORZA_API int vqa_algo_preproc_hpf_get_worstcase_scratch_req(uint32_t* bytes);

// Writes the output from the first multiple of 128 at or after `out`, with a stride and scanlines
// that are multiples of 128 too. `out_desc` describes it, even when it is empty or the group
// refuses the work. Both modes use the group, which may be null, and write the same bytes.
MORZA_API int vqa_algo_preproc_hpf(uint32_t width, uint32_t height, uint32_t stride,
                                   const vqa_algo_preproc_filter_ctrls_t* filter,
                                   const roi_params_t* region, const uint8_t* plane,
                                   bv_thread_group_impl_t* group, uint32_t process_mode,
                                   uint8_t* out, image_plane_desc_t* out_desc);

}  // extern "C"
