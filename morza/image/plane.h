// One rectangle of pixels in memory, and the interface through which containers offer theirs.
#pragma once

#include <cstdint>

#include "morza/runtime/integer.h"
#include "morza/runtime/status.h"
#include "platform/include/export.h"

// Bytes per pixel, as a fraction.
struct image_bpp_t {
  uint32_t num;
  uint32_t denom;
  bool operator==(const image_bpp_t&) const = default;
};

struct image_plane_desc_t {
  uint32_t width;  // In pixels.
  uint32_t height;
  image_bpp_t bpp;
  uint32_t stride;     // In bytes.
  uint32_t scanlines;  // The rows it occupies: its height plus any padding.
  bool operator==(const image_plane_desc_t&) const = default;
};

// As `tmp_plane`: `tmp` holds nothing yet.
constexpr int32_t IMAGE_PLANE_NONE = -1;

// How images, tensors and tiles offer their planes. Every operation takes `ctx` first.
struct image_plane_intf_t {
  void* ctx;
  // The caller sets `*out` to `tmp`, and afterwards reads the descriptor through `*out`: the
  // container either points it at one that it stores, or fills `tmp`. `tmp_plane` is the plane that
  // the same container last described with this `tmp`. `plane` is not checked.
  void (*get_plane_desc)(void* ctx, uint32_t plane, image_plane_desc_t* tmp,
                         const image_plane_desc_t** out, int32_t tmp_plane);
  // Null for a plane that does not exist or is not mapped.
  const uint8_t* (*get_const_plane_ptr)(void* ctx, uint32_t plane);
  uint8_t* (*get_plane_ptr)(void* ctx, uint32_t plane);
  uint32_t (*get_num_planes)(void* ctx);
};

namespace bv {

// The bytes that `pixels` take, without wrapping. A denominator of 0 gives 0.
constexpr uint64_t Bytes(uint64_t pixels, image_bpp_t bpp) {
  if (bpp.denom == 0) return 0;
  const uint64_t product = SaturatingProduct(pixels, bpp.num);
  return product == kSaturated ? kSaturated : product / bpp.denom;
}

constexpr uint64_t ByteWidth(const image_plane_desc_t& plane) {
  return Bytes(plane.width, plane.bpp);
}

// The bytes that the plane occupies, padding included.
constexpr uint64_t PlaneSize(const image_plane_desc_t& plane) {
  return SaturatingProduct(plane.stride, plane.scanlines);
}

}  // namespace bv
