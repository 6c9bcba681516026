// The vector path of the nearest-neighbour upscale.
#pragma once

#include "morza/kernels/image_plane_upscale/upscale_params.h"

namespace bv {

// Writes the output rows that the input rows `rows` become. `params` have passed the checks.
void upscale_nearest_neighbor_bwe_range(const upscale_params_t& params, RowRange rows);

}  // namespace bv
