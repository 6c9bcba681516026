// The record in which every layer of both engines states the frames that it can take.
#pragma once

#include <algorithm>
#include <cstdint>

#include "morza/image/limits.h"

namespace bv {

// The address alignment is a power of two. The others need not be, and admit nothing when 0.
struct FrameLimits {
  uint32_t min_width;
  uint32_t min_height;
  uint32_t max_width;
  uint32_t max_height;
  uint32_t width_alignment;
  uint32_t height_alignment;
  uint32_t addr_alignment;    // Of the first plane.
  uint32_t stride_alignment;  // Of every plane.

  bool operator==(const FrameLimits&) const = default;

  constexpr bool AdmitsWidth(uint32_t width) const {
    return min_width <= width && width <= max_width && IsMultiple(width, width_alignment);
  }
  constexpr bool AdmitsHeight(uint32_t height) const {
    return min_height <= height && height <= max_height && IsMultiple(height, height_alignment);
  }
  constexpr bool AdmitsSize(uint32_t width, uint32_t height) const {
    return AdmitsWidth(width) && AdmitsHeight(height);
  }
  constexpr bool AdmitsStride(uint32_t stride) const {
    return IsMultiple(stride, stride_alignment);
  }
  // An alignment of 0 admits the null address alone.
  bool AdmitsAddress(const void* address) const {
    return (AddressOf(address) & (uintptr_t{addr_alignment} - 1)) == 0;
  }
  // The size and every stride.
  bool Admits(const image_fmt_desc_t& desc) const;
  // Those, and the address of the first plane.
  bool Admits(const image_t& image) const;

  // The least aligned value that is below neither the given one nor the minimum, whatever the
  // maximum. 0 for an alignment of 0.
  constexpr uint32_t UpperWidth(uint32_t width) const {
    return RoundUp(std::max(width, min_width), width_alignment);
  }
  constexpr uint32_t UpperHeight(uint32_t height) const {
    return RoundUp(std::max(height, min_height), height_alignment);
  }
  constexpr uint32_t UpperStride(uint32_t stride) const {
    return RoundUp(stride, stride_alignment);
  }
};
static_assert(sizeof(FrameLimits) == 32);

// Admits no size.
constexpr FrameLimits kNullLimits = {UINT32_MAX, UINT32_MAX, 0,          0,
                                     UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
// Has the widest range. Its alignments are 0, for its user to fill in.
constexpr FrameLimits kUniversalLimits = {0, 0, UINT32_MAX, UINT32_MAX, 0, 0, 0, 0};

// What both admit.
FrameLimits Intersection(const FrameLimits& a, const FrameLimits& b);

// Drops the pixel count and the alignments of the scanlines and of the buffer's size.
FrameLimits ToFrameLimits(const ImageLimits& limits);

// What a session asks of its caller's frames, given what its algorithm and the DMA ask. A linear
// frame may lie anywhere, since one that the algorithm cannot take in place is copied. A compressed
// one has the sizes that both take, and the DMA's alignments.
FrameLimits LinearClientLimits(const FrameLimits& algo);
FrameLimits CompressedClientLimits(const FrameLimits& algo, const FrameLimits& dma);

// Prints the record, unless it is null, as a trace under `name`.
void LogLimits(const FrameLimits* limits, const char* name);

}  // namespace bv
