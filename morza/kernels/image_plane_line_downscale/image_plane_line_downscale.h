// Shrinks a plane by 1, 2, 4 or 8, in each direction on its own, with a separable low-pass filter.
// The edges are replicated, and each pass rounds to 8 bits, the horizontal one first.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"
#include "platform/include/layout.h"

struct line_downscale_pix_layout_t {
  uint8_t* planes[2];
  uint32_t num_planes;
  uint32_t components_per_pix;  // Interleaved in each plane.
  uint32_t bitwidth;
};
BV_ASSERT_DEVICE_LAYOUT(sizeof(line_downscale_pix_layout_t) == 20);

// The input is one plane of one or two 8-bit components, or of one 10-bit component in the upper
// bits of 16. The output is one 8-bit plane for each component. Each of its dimensions is the
// input's divided by a factor and rounded up; where several factors give it, the smallest that is
// not below input ÷ output counts. Strides and the denominators of `bpp` are not checked.
struct image_plane_line_downscale_params_t {
  image_plane_desc_t in_desc;
  line_downscale_pix_layout_t in_layout;
  image_plane_desc_t out_desc;  // Of every output plane.
  line_downscale_pix_layout_t out_layout;
  uint8_t downshift_in;  // Boolean: only each sample's high byte counts. Set for 10 bits alone.
};
BV_ASSERT_DEVICE_LAYOUT(offsetof(image_plane_line_downscale_params_t, downshift_in) == 88);

struct image_plane_line_downscale_scratch_params_t {
  uint32_t in_width;
  uint32_t in_height;
  uint32_t components_per_pix;
  uint32_t out_width;
  uint32_t out_height;
  uint32_t num_threads;
  uint8_t use_ref;  // Boolean: the scratch must serve the scalar twin too.
};
static_assert(sizeof(image_plane_line_downscale_scratch_params_t) == 28);

extern "C" {

// The bytes of scratch that a call needs from a 128-byte boundary on. A failure, which a size
// beyond 32 bits is too, leaves `size` as it was.
MORZA_API int image_plane_line_downscale_get_scratch_size(
    const image_plane_line_downscale_scratch_params_t* params, uint32_t* size);

// The same, for the factor that needs most. The output dimensions are not read.
MORZA_API int image_plane_line_downscale_get_max_scratch_size(
    const image_plane_line_downscale_scratch_params_t* params, uint32_t* size);

// `in_dim` ÷ `factor`, rounded up. Fails unless the factor is 1, 2, 4 or 8.
MORZA_API int image_plane_line_downscale_get_out_dim(uint32_t in_dim, uint32_t factor,
                                                     uint32_t* out_dim);

// The vector path and its scalar twin. `scratch` is required. Both run on the group when `threads`
// asks for more than one thread, and else on the calling thread. A failure writes nothing.
MORZA_API int image_plane_line_downscale(const image_plane_line_downscale_params_t* params,
                                         const scratch_info_t* scratch,
                                         const thread_info_t* threads);
MORZA_API int image_plane_line_downscale_ref(const image_plane_line_downscale_params_t* params,
                                             const scratch_info_t* scratch,
                                             const thread_info_t* threads);

}  // extern "C"
