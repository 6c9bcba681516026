/*
 * Checks frames against limits of size and alignment, merges the limits of several components, and
 * describes frames whose rows comply. The checks nest: the one for an image includes the one for
 * its descriptor, which includes the one for the size. GetAlignedImageFmtDesc applies only the
 * stride and scanline alignments, so the size needs a check of its own.
 */
#include "morza/image/limits.h"

#include <algorithm>

using bv::IsMultiple;

ImageLimits& ImageLimits::operator&=(const ImageLimits& other) {
  min_width = std::max(min_width, other.min_width);
  min_height = std::max(min_height, other.min_height);
  max_width = std::min(max_width, other.max_width);
  max_height = std::min(max_height, other.max_height);
  max_pixels = std::min(max_pixels, other.max_pixels);
  // Alignments combine by their least common multiple: 64 and 48 give 192, while the larger alone
  // would admit 64.
  width_alignment = bv::Lcm(width_alignment, other.width_alignment);
  height_alignment = bv::Lcm(height_alignment, other.height_alignment);
  stride_alignment = bv::Lcm(stride_alignment, other.stride_alignment);
  scanline_alignment = bv::Lcm(scanline_alignment, other.scanline_alignment);
  buf_addr_alignment = bv::Lcm(buf_addr_alignment, other.buf_addr_alignment);
  buf_size_alignment = bv::Lcm(buf_size_alignment, other.buf_size_alignment);
  return *this;
}

bool ImageLimits::ImageResCompatible(uint32_t width, uint32_t height) const {
  // The product is taken in 64 bits, as 65536 * 65536 would wrap to 0 in 32.
  return min_width <= width && width <= max_width && min_height <= height && height <= max_height &&
         uint64_t{width} * height <= max_pixels && IsMultiple(width, width_alignment) &&
         IsMultiple(height, height_alignment);
}

bool ImageLimits::ImageFmtDescCompatible(const image_fmt_desc_t& desc) const {
  if (!ImageResCompatible(desc.width, desc.height)) return false;
  // A compressed frame is one row of bytes, so its stride and scanlines say nothing about
  // alignment.
  if (bv::IsCompressed(desc.fmt) || desc.num_planes == 0) return true;
  for (const image_plane_desc_t& plane : bv::Planes(desc)) {
    if (!IsMultiple(plane.stride, stride_alignment)) return false;
  }
  // Later planes are left out because the last may be tight: 540 chroma rows would fail an
  // alignment of 32.
  return IsMultiple(desc.planes[0].scanlines, scanline_alignment);
}

bool ImageLimits::ImageCompatible(const image_t& image) const {
  return ImageFmtDescCompatible(image.fmt_desc) && image.buf_desc &&
         bv::IsAligned(image.buf_desc->ptr, buf_addr_alignment) &&
         IsMultiple(image.buf_desc->size, buf_size_alignment);
}

int ImageLimits::GetAlignedImageFmtDesc(image_fmt_t fmt, uint32_t width, uint32_t height,
                                        image_fmt_desc_t& out) const {
  // The tight stride depends on the format, so it is worked out first: P010 at width 1000 gives
  // 2000, which an alignment of 256 raises to 2048. If the second call fails, `out` keeps this
  // tight descriptor.
  if (int rc = image_fmt_get_desc_tp_(fmt, width, height, &out)) return rc;
  if (bv::IsCompressed(fmt) || out.num_planes == 0) return BV_OK;
  // A value that wraps falls below the one it was rounded from, and is refused as too small.
  const uint32_t stride = bv::RoundUp(out.planes[0].stride, stride_alignment);
  const uint32_t scanlines = bv::RoundUp(height, scanline_alignment);
  return image_fmt_get_desc_(fmt, width, height, stride, scanlines, IMAGE_LAST_PLANE_PADDED, &out);
}
