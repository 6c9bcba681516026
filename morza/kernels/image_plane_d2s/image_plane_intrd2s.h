// Interleaved depth-to-space: spreads each pixel of f × f components over a block of f × f pixels.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"

extern "C" {

// True up to 3.
MORZA_API bool image_plane_intrd2s_query_d2s_factor_supported(uint32_t factor);
// True for elements of 1 and 2 bytes.
MORZA_API bool image_plane_intrd2s_query_bpp_supported(uint32_t bpp);
// 128 bytes for each thread, whatever the planes. Where that exceeds 32 bits it gives UINT32_MAX,
// and no scratch is large enough.
MORZA_API uint32_t image_plane_intrd2s_get_scratch_size(uint32_t in_width, uint32_t factor,
                                                        uint32_t bpp, uint32_t num_threads);

// Component i × f + j of input pixel (x, y) becomes element (x × f + j, y × f + i) of the output.
// Both widths count elements, and f is the input's over the output's. The planes do not overlap.
//
// `scratch` is checked but never touched. It and `threads` may be null.
MORZA_API int image_plane_intrd2s(const image_plane_desc_t* in_desc, const uint8_t* in,
                                  const image_plane_desc_t* out_desc, uint8_t* out,
                                  const scratch_info_t* scratch, const thread_info_t* threads);

// The scalar twin. It checks `threads`, but runs on the calling thread.
MORZA_API int image_plane_intrd2s_ref(const image_plane_desc_t* in_desc, const uint8_t* in,
                                      const image_plane_desc_t* out_desc, uint8_t* out,
                                      const scratch_info_t* scratch, const thread_info_t* threads);

}  // extern "C"
