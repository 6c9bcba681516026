// How both engines hand the planes of a 4:2:0 frame to the kernels.
#pragma once

#include <cstdint>

#include "morza/image/image.h"
#include "morza/kernels/frame.h"
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"

namespace bv {

constexpr uint32_t kLuma = 0;
constexpr uint32_t kChroma = 1;  // Interleaved, and of half the size.

// Writes the high byte of each sample in one plane of a P010 frame to that plane of an NV12 frame.
// Without `threads` the scalar twin does so. Fails as image_plane_downshift does.
int DownshiftPlane(const image_t& in, const image_t& out, uint32_t plane,
                   const thread_info_t* threads);

// The target of an upscale that sends each component of the 8-bit chroma of a `source` frame to its
// own plane, whichever comes first in a pair.
inline upscale_pix_layout_t UvTarget(image_fmt_t source, uint8_t* u, uint8_t* v) {
  const bool v_first = source == IMAGE_FMT_NV21;
  return {.planes = {v_first ? v : u, v_first ? u : v},
          .num_planes = 2,
          .bitwidth = 8,
          .components_per_pix = 2};
}

}  // namespace bv
