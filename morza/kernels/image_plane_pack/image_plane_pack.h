// Interleaves planes of equal size into one plane, such as a network's input tensor.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"

extern "C" {

// True for 0 to 4, 8, 16 and 32.
MORZA_API bool image_plane_pack_query_num_planes_supported(uint32_t num_planes);
// True for elements of 1 and 2 bytes.
MORZA_API bool image_plane_pack_query_bpp_in_supported(uint32_t bpp);
// One input row, rounded up to 128 bytes.
MORZA_API uint32_t image_plane_pack_get_scratch_size(uint32_t width, uint32_t bpp);

// Element x × num_planes + k of an output row becomes element x of that row of plane k. All input
// planes have `in_desc`, and the last ones may be null to stand for zeros. Of the output's width
// only the number of bytes counts. The output overlaps no input.
//
// `scratch` is 128-byte aligned and is overwritten; without it the call takes a block from the heap
// and gives it back. `threads` may be null.
MORZA_API int image_plane_pack(const image_plane_desc_t* in_desc, const uint8_t* const* in_planes,
                               uint32_t num_planes, const image_plane_desc_t* out_desc,
                               uint8_t* out, const scratch_info_t* scratch,
                               const thread_info_t* threads);

// The scalar twin. It checks `threads`, but runs on the calling thread.
MORZA_API int image_plane_pack_ref(const image_plane_desc_t* in_desc,
                                   const uint8_t* const* in_planes, uint32_t num_planes,
                                   const image_plane_desc_t* out_desc, uint8_t* out,
                                   const scratch_info_t* scratch, const thread_info_t* threads);

}  // extern "C"
