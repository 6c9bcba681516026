// Planar depth-to-space: weaves up_w × up_h planes into one that is as many times wider and taller.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"

extern "C" {

// True for 0 to 4, 8, 16 and 32.
MORZA_API bool image_plane_d2s_query_width_up_factor_supported(uint32_t factor);
// True for all but 0.
MORZA_API bool image_plane_d2s_query_height_up_factor_supported(uint32_t factor);
// True for elements of 1 and 2 bytes.
MORZA_API bool image_plane_d2s_query_bpp_supported(uint32_t bpp);
// One input row, rounded up to 128 bytes, whatever the factor and the threads.
MORZA_API uint32_t image_plane_d2s_get_scratch_size(uint32_t in_width, uint32_t width_up_factor,
                                                    uint32_t bpp, uint32_t num_threads);

// Plane i × up_w + j gives its element (x, y) to (x × up_w + j, y × up_h + i) of the output. The
// factors follow from the two descriptors.
//
// Each i is one image_plane_pack, whose rules hold for null planes, `scratch` and `threads`. When
// one of them fails, the rows of the earlier ones stay written.
MORZA_API int image_plane_d2s(const image_plane_desc_t* in_desc, const uint8_t* const* in_planes,
                              uint32_t num_planes, const image_plane_desc_t* out_desc, uint8_t* out,
                              const scratch_info_t* scratch, const thread_info_t* threads);

// The scalar twin. It checks `threads`, but runs on the calling thread.
MORZA_API int image_plane_d2s_ref(const image_plane_desc_t* in_desc,
                                  const uint8_t* const* in_planes, uint32_t num_planes,
                                  const image_plane_desc_t* out_desc, uint8_t* out,
                                  const scratch_info_t* scratch, const thread_info_t* threads);

}  // extern "C"
