// Nearest-neighbour upscale by 1, 2 or 4, the same in both directions: each sample becomes a square
// block. Samples are copied, never interpreted.
//
// Pixels have 1, 2 or 4 components of up to 8 bits, interleaved or in a plane each, alike on both
// sides. Two interleaved components may also be split into two planes, and only then may have up to
// 16 bits, at even addresses. Strides are not checked, and may be odd.
#pragma once

#include <cstdint>

#include "morza/kernels/image_plane_upscale/upscale_params.h"

extern "C" {

// Always 0.
MORZA_API uint32_t image_plane_upscale_nearest_neighbor_get_scratch_size();

// 1 when one factor takes the input size to the output size, or the input is empty; else 0.
MORZA_API uint32_t image_plane_upscale_nearest_neighbor_check_in_out_res_supported(
    uint32_t in_width, uint32_t in_height, uint32_t out_width, uint32_t out_height);

// Runs on at most four workers, or without `threads` on the calling thread. `scratch` may be null;
// it is checked but not used. A failure, like an empty input, leaves the output untouched.
MORZA_API int image_plane_upscale_nearest_neighbor(const image_plane_desc_t* in_desc,
                                                   const upscale_pix_layout_t* in_layout,
                                                   const image_plane_desc_t* out_desc,
                                                   const upscale_pix_layout_t* out_layout,
                                                   const scratch_info_t* scratch,
                                                   const thread_info_t* threads);

// The scalar twin, which writes the same bytes. It checks `threads` but runs on the calling thread.
MORZA_API int image_plane_upscale_nearest_neighbor_ref(const image_plane_desc_t* in_desc,
                                                       const upscale_pix_layout_t* in_layout,
                                                       const image_plane_desc_t* out_desc,
                                                       const upscale_pix_layout_t* out_layout,
                                                       const scratch_info_t* scratch,
                                                       const thread_info_t* threads);

}  // extern "C"
