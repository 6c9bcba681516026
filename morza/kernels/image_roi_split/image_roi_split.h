// Composes a frame from two others: one inside a rectangle, one outside it.
#pragma once

#include <cstdint>

#include "morza/image/image.h"

// In luma pixels. The region grows outwards to even coordinates.
struct roi_split_params_t {
  uint32_t tl_x;
  uint32_t tl_y;
  uint32_t br_x;          // Exclusive; at most the width.
  uint32_t br_y;          // Exclusive; at most the height.
  uint32_t border_width;  // Rounded up to even; 0 draws none.
  uint32_t border_color;  // From the low byte up: Y, U, V.
};
static_assert(sizeof(roi_split_params_t) == 24);

// The images have one size, and each is NV12, NV21 or the luma of either. Chroma is composed when
// all three have it, and their formats must then agree. The border straddles the region's edge; a
// bar that would reach the picture's edge is left out, and an empty region has none. Invalid
// arguments and unmapped pictures are logged and fail with nothing written.
extern "C" MORZA_API int image_roi_split(const image_t* in_roi, const image_t* out_of_roi,
                                         const roi_split_params_t* params, image_t* out);
