// The records that the bilinear and the nearest-neighbour upscale share.
#pragma once

#include <cstdint>

#include "morza/image/plane.h"
#include "morza/kernels/frame.h"
#include "platform/include/layout.h"

// Where the components of one side's pixels lie: interleaved in one plane, first component first,
// or in one plane each. All planes of a side share one descriptor.
struct upscale_pix_layout_t {
  uint8_t* planes[4];   // The first `num_planes` count. Those of an input are only read.
  uint32_t num_planes;  // 1, or `components_per_pix`.
  uint32_t bitwidth;    // Of one component.
  uint32_t components_per_pix;
};
BV_ASSERT_DEVICE_LAYOUT(sizeof(upscale_pix_layout_t) == 28);

// The arguments of one upscale, in the order of the entry points.
struct upscale_params_t {
  const image_plane_desc_t* in_desc;
  const upscale_pix_layout_t* in_layout;
  const image_plane_desc_t* out_desc;
  const upscale_pix_layout_t* out_layout;
  const scratch_info_t* scratch;  // May be null.
  const thread_info_t* threads;   // May be null.
};

namespace bv {

// The size of the container that holds one component.
constexpr uint32_t SampleBytes(const upscale_pix_layout_t& layout) {
  return DivideRoundingUp(layout.bitwidth, 8);
}

constexpr bool HasValidPlaneCount(const upscale_pix_layout_t& layout) {
  return layout.num_planes == 1 || layout.num_planes == layout.components_per_pix;
}

// Whether `bpp` bytes in each plane hold just the components of one pixel.
constexpr bool HoldsOnePixel(const upscale_pix_layout_t& layout, image_bpp_t bpp) {
  return Bytes(layout.num_planes, bpp) == SampleBytes(layout) * layout.components_per_pix;
}

// The address of one component of the top-left pixel. That of the next pixel is bpp.num further.
constexpr uint8_t* FirstSample(const upscale_pix_layout_t& layout, uint32_t component) {
  return layout.num_planes == 1 ? layout.planes[0] + component * SampleBytes(layout)
                                : layout.planes[component];
}

}  // namespace bv
