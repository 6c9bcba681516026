// Medians of motion vectors. The x and y components are taken separately, and the median of an
// even count is the lower of the middle two.
#pragma once

#include <cstdint>

#include "morza/image/mv_field.h"

extern "C" {

// Writes the median of each 4 × 4 block of `in` to `out`, which does not overlap it. Fails, with
// nothing written, unless `in` is exactly 4 times as wide and as high. Neither may be null.
MORZA_API int mv_ds_4x_median(const mv_field_t* in, mv_field_t* out);

// The median of `count` vectors; {0, 0} when that is not positive.
MORZA_API mvec_t find_median_mvec(const mvec_t* vectors, int32_t count);

}  // extern "C"
