// Frame formats, and the descriptors that give a frame's planes. Everything here is pure.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "morza/image/plane.h"

enum image_fmt_t : int32_t {
  IMAGE_FMT_NULL = 0,
  IMAGE_FMT_NV12 = 1,
  IMAGE_FMT_NV12_Y = 2,
  IMAGE_FMT_NV12_UV = 3,  // Like every chroma-only format, its size counts chroma samples.
  IMAGE_FMT_NV21 = 4,
  IMAGE_FMT_NV21_Y = 5,
  IMAGE_FMT_NV21_VU = 6,
  IMAGE_FMT_NV12_MOSA = 7,
  IMAGE_FMT_NV12_Y_MOSA = 8,
  IMAGE_FMT_NV21_MOSA = 9,
  IMAGE_FMT_NV21_Y_MOSA = 10,
  IMAGE_FMT_YUV444_PLANAR = 11,
  IMAGE_FMT_YUV444_PACKED = 12,  // Like RGB888 and BGR888, its width counts bytes.
  IMAGE_FMT_RGB8_PLANAR = 13,
  IMAGE_FMT_RGB888 = 14,
  IMAGE_FMT_BGR8_PLANAR = 15,
  IMAGE_FMT_BGR888 = 16,
  IMAGE_FMT_P010 = 17,
  IMAGE_FMT_P010_Y = 18,
  IMAGE_FMT_P010_UV = 19,
  IMAGE_FMT_P010_MOSA = 20,
  IMAGE_FMT_P010_Y_MOSA = 21,
  IMAGE_FMT_ZR10_MOSA = 22,
  IMAGE_FMT_ZR10_Y_MOSA = 23,
};

constexpr uint32_t IMAGE_NUM_FMTS = 24;
constexpr uint32_t IMAGE_MAX_PLANES = 4;

// Values of `last_plane_tight`: whether a frame of several planes ends with the last row of its
// last plane, or has padding rows there as after the others.
constexpr uint32_t IMAGE_LAST_PLANE_PADDED = 0;
constexpr uint32_t IMAGE_LAST_PLANE_TIGHT = 1;

// A compressed frame has one opaque plane: a single row of all its bytes.
struct image_fmt_desc_t {
  image_fmt_t fmt;
  uint32_t width;
  uint32_t height;
  image_plane_desc_t planes[IMAGE_MAX_PLANES];  // One after another in one buffer.
  uint32_t num_planes;
};

extern "C" {

MORZA_API uint32_t image_plane_desc_get_byte_width(const image_plane_desc_t* plane);
MORZA_API uint32_t image_fmt_desc_get_total_plane_size(const image_fmt_desc_t* desc);

// The twin across the DMA engine: the compressed form of a linear format and the reverse. ZR10
// gives P010. A format without a twin comes back unchanged.
MORZA_API image_fmt_t image_fmt_to_mosa_inv_(image_fmt_t fmt);
// The luma-only form of a full frame or of an 8-bit chroma plane; any other comes back unchanged.
MORZA_API image_fmt_t image_fmt_to_luma_(image_fmt_t fmt);

// Describes a frame. Fails, with `out` untouched, for an unknown format, an odd size of a 4:2:0
// frame or of its linear luma, a plane that exceeds `stride` or `scanlines`, and a compressed frame
// beyond 32 bits of size. Compressed formats ignore the last three values. Unused entries of
// `planes` keep what they held.
MORZA_API int image_fmt_get_desc_(image_fmt_t fmt, uint32_t width, uint32_t height, uint32_t stride,
                                  uint32_t scanlines, uint32_t last_plane_tight,
                                  image_fmt_desc_t* out);
// The same for a tightly packed frame: no padding at all.
MORZA_API int image_fmt_get_desc_tp_(image_fmt_t fmt, uint32_t width, uint32_t height,
                                     image_fmt_desc_t* out);
// The same for the compressed formats alone, whatever the parity of the size.
MORZA_API int image_fmt_mosa_get_desc_(image_fmt_t fmt, uint32_t width, uint32_t height,
                                       image_fmt_desc_t* out);

}  // extern "C"

namespace bv {

constexpr bool IsCompressed(image_fmt_t fmt) {
  return (fmt >= IMAGE_FMT_NV12_MOSA && fmt <= IMAGE_FMT_NV21_Y_MOSA) ||
         (fmt >= IMAGE_FMT_P010_MOSA && fmt <= IMAGE_FMT_ZR10_Y_MOSA);
}

// A whole linear frame of luma and interleaved, half-size chroma.
constexpr bool IsYuv420(image_fmt_t fmt) {
  return fmt == IMAGE_FMT_NV12 || fmt == IMAGE_FMT_NV21 || fmt == IMAGE_FMT_P010;
}

inline bool IsWholeOrLumaOf(image_fmt_t fmt, image_fmt_t whole) {
  return fmt == whole || fmt == image_fmt_to_luma_(whole);
}

// NV12, NV21 or the luma of either: linear, with 8-bit luma in plane 0.
inline bool HasNvLuma(image_fmt_t fmt) {
  return IsWholeOrLumaOf(fmt, IMAGE_FMT_NV12) || IsWholeOrLumaOf(fmt, IMAGE_FMT_NV21);
}

// The planes in use.
inline std::span<const image_plane_desc_t> Planes(const image_fmt_desc_t& desc) {
  return {desc.planes, std::min(desc.num_planes, IMAGE_MAX_PLANES)};
}

// The bytes of all planes, without wrapping.
inline uint64_t FrameSize(const image_fmt_desc_t& desc) {
  uint64_t size = 0;
  for (const image_plane_desc_t& plane : Planes(desc)) size += PlaneSize(plane);
  return size;
}

}  // namespace bv
