// The checks that both forms of depth-to-space make. Each logs what it refuses.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"

namespace bv::depth_to_space {

// Both descriptors exist and have elements of the same size, 1 or 2 bytes.
bool check_valid_in_out_plane_desc(const image_plane_desc_t* in, const image_plane_desc_t* out);

// The whole number of times that `small` goes into `large`; 0 when `small` is 0.
constexpr uint32_t Factor(uint32_t large, uint32_t small) { return small ? large / small : 0; }

}  // namespace bv::depth_to_space
