// The checks of everything that moves depth to space. Each logs what it refuses.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"

namespace bv::depth_to_space {

// The whole number of times that `small` goes into `large`; 0 when `small` is 0.
constexpr uint32_t Factor(uint32_t large, uint32_t small) { return small ? large / small : 0; }

// The descriptor exists and has elements of 1 or 2 bytes.
bool check_valid_plane_desc(const image_plane_desc_t* desc);

// Both descriptors are valid and, unless `bpp_may_differ`, have elements of the same size.
bool check_valid_in_out_plane_desc(const image_plane_desc_t* in, const image_plane_desc_t* out,
                                   bool bpp_may_differ = false);

// The rest concerns inputs whose pixels hold f × f interleaved elements.
constexpr uint32_t kMaxInterleavedFactor = 3;

// The f that two widths imply. For planes that pass the check, 0 only when `in` has no columns.
constexpr uint32_t InterleavedFactor(const image_plane_desc_t& in, const image_plane_desc_t& out) {
  return Factor(in.width, out.width);
}

// `in` has no columns, or is f times as wide as `out` and f times less high, for a supported f.
bool CheckInterleavedSizes(const image_plane_desc_t& in, const image_plane_desc_t& out);

// The plane exists, and is aligned to the elements of its valid descriptor.
bool check_valid_plane_ptr(const void* plane, const image_plane_desc_t& desc);

}  // namespace bv::depth_to_space
