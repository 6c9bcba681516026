#pragma once

#include <cstdint>

#include "morza/image/image.h"

// The frames that a component can take. The default admits every frame; callers intersect it with
// the limits of each component that a frame passes through. An alignment of 0 admits nothing.
struct MORZA_API ImageLimits {
  // Keeps what both admit.
  ImageLimits& operator&=(const ImageLimits& other);

  bool ImageResCompatible(uint32_t width, uint32_t height) const;
  // The size, and for a linear format the strides and the first plane's scanlines.
  bool ImageFmtDescCompatible(const image_fmt_desc_t& desc) const;
  // All that, and the buffer's address and size.
  bool ImageCompatible(const image_t& image) const;

  // Describes a frame with the least stride and scanlines that comply, and padding rows after every
  // plane. Fails as image_fmt_get_desc_ does.
  int GetAlignedImageFmtDesc(image_fmt_t fmt, uint32_t width, uint32_t height,
                             image_fmt_desc_t& out) const;

  uint32_t min_width = 0;
  uint32_t min_height = 0;
  uint32_t max_width = UINT32_MAX;
  uint32_t max_height = UINT32_MAX;
  alignas(8) uint64_t max_pixels = uint64_t{UINT32_MAX} * UINT32_MAX;
  uint32_t width_alignment = 1;
  uint32_t height_alignment = 1;
  uint32_t stride_alignment = 1;
  uint32_t scanline_alignment = 1;
  uint32_t buf_addr_alignment = 1;
  uint32_t buf_size_alignment = 1;
};
