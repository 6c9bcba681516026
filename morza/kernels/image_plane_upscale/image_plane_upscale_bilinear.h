// Bilinear upscale by 2, 3 or 3/2, the same in both directions.
//
// Pixels have one or two components, and each side may hold two of them interleaved or in two
// planes. A sample has 8 bits, or 10 in the top of a 16-bit word; 3/2 takes 8 bits only, and an
// even width and height. Plane addresses and strides are multiples of 128.
//
// The top-left samples of input and output coincide, the last column and row repeat beyond the
// edge, and results are truncated.
#pragma once

#include <cstdint>

#include "morza/kernels/image_plane_upscale/upscale_params.h"

extern "C" {

// The scratch that an upscale by num/den needs on `num_threads` threads. The size for 3/1 covers
// the other factors. The height and the vertical factor do not matter.
MORZA_API uint32_t image_plane_upscale_bilinear_get_scratch_size(
    uint32_t in_width, uint32_t in_height, uint32_t num, uint32_t den, uint32_t vertical_num,
    uint32_t vertical_den, uint32_t components_per_pix, uint32_t num_threads);

// 1 when one factor, rounding down, takes the input size to the output size, else 0.
MORZA_API uint32_t image_plane_upscale_bilinear_query_in_out_res_supported(uint32_t in_width,
                                                                           uint32_t in_height,
                                                                           uint32_t out_width,
                                                                           uint32_t out_height);

MORZA_API uint32_t image_plane_upscale_bilinear_get_max_components_per_pix();

// Without `scratch` the call takes its working memory from the heap, and without `threads` it runs
// on the calling thread. Refused arguments leave the output untouched.
MORZA_API int image_plane_upscale_bilinear(const image_plane_desc_t* in_desc,
                                           const upscale_pix_layout_t* in_layout,
                                           const image_plane_desc_t* out_desc,
                                           const upscale_pix_layout_t* out_layout,
                                           const scratch_info_t* scratch,
                                           const thread_info_t* threads);

// One input into two outputs. Those of one size take a single pass, which refuses 10-bit samples;
// those of different sizes take a pass each.
MORZA_API int image_plane_upscale_bilinear_dual(
    const image_plane_desc_t* in_desc, const upscale_pix_layout_t* in_layout,
    const image_plane_desc_t* out_a_desc, const upscale_pix_layout_t* out_a_layout,
    const image_plane_desc_t* out_b_desc, const upscale_pix_layout_t* out_b_layout,
    const scratch_info_t* scratch, const thread_info_t* threads);

// The scalar twins, which write the same bytes. They check `scratch` and `threads` but use neither.
MORZA_API int image_plane_upscale_bilinear_ref(const image_plane_desc_t* in_desc,
                                               const upscale_pix_layout_t* in_layout,
                                               const image_plane_desc_t* out_desc,
                                               const upscale_pix_layout_t* out_layout,
                                               const scratch_info_t* scratch,
                                               const thread_info_t* threads);
MORZA_API int image_plane_upscale_bilinear_dual_ref(
    const image_plane_desc_t* in_desc, const upscale_pix_layout_t* in_layout,
    const image_plane_desc_t* out_a_desc, const upscale_pix_layout_t* out_a_layout,
    const image_plane_desc_t* out_b_desc, const upscale_pix_layout_t* out_b_layout,
    const scratch_info_t* scratch, const thread_info_t* threads);

}  // extern "C"
