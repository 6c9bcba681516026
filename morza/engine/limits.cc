/*
 * Tests frames against a limits record and derives new records from existing ones. A description
 * is tested by its size and strides, and an image also by its address. The client records start as
 * a copy of the algorithm's, so a field that is not overwritten keeps the algorithm's demand.
 */
#include "morza/engine/limits.h"

#include "morza/runtime/log.h"

namespace bv {

bool FrameLimits::Admits(const image_fmt_desc_t& desc) const {
  const auto planes = Planes(desc);
  return AdmitsSize(desc.width, desc.height) &&
         std::all_of(planes.begin(), planes.end(),
                     [&](const image_plane_desc_t& plane) { return AdmitsStride(plane.stride); });
}

// The address is looked at only once the description has passed.
bool FrameLimits::Admits(const image_t& image) const {
  return Admits(image.fmt_desc) && AdmitsAddress(image_get_plane_ptr(&image, 0));
}

// Ranges that do not overlap give a minimum above the maximum, which admits no size. Alignments of
// 4 and 6 join to 12; for addresses, which are aligned to powers of two, the larger is already the
// common multiple, as 128 is of 64 and 128.
FrameLimits Intersection(const FrameLimits& a, const FrameLimits& b) {
  return {.min_width = std::max(a.min_width, b.min_width),
          .min_height = std::max(a.min_height, b.min_height),
          .max_width = std::min(a.max_width, b.max_width),
          .max_height = std::min(a.max_height, b.max_height),
          .width_alignment = Lcm(a.width_alignment, b.width_alignment),
          .height_alignment = Lcm(a.height_alignment, b.height_alignment),
          .addr_alignment = std::max(a.addr_alignment, b.addr_alignment),
          .stride_alignment = Lcm(a.stride_alignment, b.stride_alignment)};
}

FrameLimits ToFrameLimits(const ImageLimits& limits) {
  return {.min_width = limits.min_width,
          .min_height = limits.min_height,
          .max_width = limits.max_width,
          .max_height = limits.max_height,
          .width_alignment = limits.width_alignment,
          .height_alignment = limits.height_alignment,
          .addr_alignment = limits.buf_addr_alignment,
          .stride_alignment = limits.stride_alignment};
}

FrameLimits LinearClientLimits(const FrameLimits& algo) {
  FrameLimits client = algo;
  // An address alignment of 1 gives a mask of 0, and every stride is a multiple of 1, so neither
  // test refuses anything.
  client.addr_alignment = client.stride_alignment = 1;
  return client;
}

FrameLimits CompressedClientLimits(const FrameLimits& algo, const FrameLimits& dma) {
  FrameLimits client = algo;
  // The engine moves whole tiles, so it takes no frame below its least size.
  client.min_width = std::max(algo.min_width, dma.min_width);
  client.min_height = std::max(algo.min_height, dma.min_height);
  client.max_width = std::min(algo.max_width, dma.max_width);
  client.max_height = std::min(algo.max_height, dma.max_height);
  // These replace the algorithm's alignments instead of joining them, so a caller need not meet
  // the algorithm's own.
  client.addr_alignment = dma.addr_alignment;
  client.stride_alignment = dma.stride_alignment;
  return client;
}

void LogLimits(const FrameLimits* limits, const char* name) {
  if (!limits) return;
  BV_LOG_TRACE(
      "%s: min_width: %lu, min_height: %lu, max_width: %lu, max_height: %lu, width_alignment: %lu, "
      "height_alignment: %lu stride_alignment: %lu, addr_alignment: %lu\n",
      name, limits->min_width, limits->min_height, limits->max_width, limits->max_height,
      limits->width_alignment, limits->height_alignment, limits->stride_alignment,
      limits->addr_alignment);
}

}  // namespace bv
