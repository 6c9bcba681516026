// Halves the luma of an 8-bit 4:2:0 frame in both directions.
#pragma once

#include "morza/image/image.h"

// Output pixel (x, y) is the truncated mean of the 3 × 3 input pixels around (2x, 2y), weighted
// 1, 2, 1 each way; the top row and the left column repeat. `in` is NV12, NV21 or the luma of
// either. `out` is a luma format of exactly half its size, and does not overlap it. Anything else,
// and an unmapped picture, is logged and fails with nothing written. Neither argument may be null.
extern "C" MORZA_API int image_nv12_y_ds_2x_gaussian(const image_t* in, image_t* out);
