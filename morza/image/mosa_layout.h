// The sizes of the sub-planes of a compressed frame. They lie one after another in one buffer.
#pragma once

#include <algorithm>
#include <cstdint>

#include "morza/runtime/integer.h"

// How a frame's width becomes a sub-plane's stride, and its height the scanlines. Each step rounds
// up, in the order of the fields, and an alignment or divisor of 0 or 1 changes nothing.
struct plane_size_rule_t {
  uint32_t present;
  uint32_t width_align, width_mult, width_div, width_tile_div, stride_align;
  uint32_t height_align, height_mult, height_div, height_tile_div, scanline_align;
};

enum mosa_layout_t {
  MOSA_LAYOUT_LINEAR_8BIT = 0,
  MOSA_LAYOUT_8BIT = 1,
  MOSA_LAYOUT_LINEAR_8BIT_ALT = 2,
  MOSA_LAYOUT_LINEAR_16BIT = 3,
  MOSA_LAYOUT_16BIT = 4,
  MOSA_LAYOUT_10BIT_PACKED = 5,  // Three samples in four bytes.
  MOSA_NUM_LAYOUTS,
};

enum mosa_sub_plane_t {
  MOSA_LUMA_META,
  MOSA_LUMA,
  MOSA_CHROMA_META,
  MOSA_CHROMA,
  MOSA_NUM_SUB_PLANES,
};

// A luma-only frame ends where the chroma metadata would start.
constexpr int MOSA_NUM_LUMA_SUB_PLANES = MOSA_CHROMA_META;

// clang-format off
constexpr plane_size_rule_t MOSA_ABSENT_RULE = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

inline constexpr plane_size_rule_t mosa_plane_size_rules[MOSA_NUM_LAYOUTS][MOSA_NUM_SUB_PLANES] = {
    {MOSA_ABSENT_RULE, {1, 128, 1, 1,  1, 128,  1, 1, 1, 1, 32},
     MOSA_ABSENT_RULE, {1,   1, 1, 1,  1, 128,  1, 1, 2, 1, 16}},
    {{1, 1, 1, 1, 32, 64,  1, 1, 1, 8, 16}, {1, 128, 1, 1, 1, 128,  1, 1, 1, 1, 32},
     {1, 1, 1, 2, 16, 64,  1, 1, 2, 8, 16}, {1,   1, 1, 1, 1, 128,  1, 1, 2, 1, 32}},
    {MOSA_ABSENT_RULE, {1, 128, 1, 1,  1, 128,  1, 1, 1, 1, 32},
     MOSA_ABSENT_RULE, {1,   1, 1, 1,  1, 128,  1, 1, 2, 1, 16}},
    {MOSA_ABSENT_RULE, {1, 128, 2, 1,  1, 256,  1, 1, 1, 1, 32},
     MOSA_ABSENT_RULE, {1,   1, 2, 1,  1, 256,  1, 1, 2, 1, 16}},
    {{1, 1, 1, 1, 32, 64,  1, 1, 1, 4, 16}, {1,   1, 2, 1, 1, 256,  1, 1, 1, 1, 16},
     {1, 1, 1, 2, 16, 64,  1, 1, 2, 4, 16}, {1,   1, 2, 1, 1, 256,  1, 1, 2, 1, 16}},
    {{1, 1, 1, 1, 48, 64,  1, 1, 1, 4, 16}, {1, 192, 4, 3, 1, 256,  1, 1, 1, 1, 16},
     {1, 1, 1, 2, 24, 64,  1, 1, 2, 4, 16}, {1, 192, 4, 3, 1, 256,  1, 1, 2, 1, 16}},
};
// clang-format on

namespace bv {

// In 64 bits, so that a frame too large to describe can be told from a small one.
struct MosaSubPlane {
  uint64_t stride;
  uint64_t scanlines;
  uint64_t size;  // In whole pages.
};

constexpr MosaSubPlane MosaSubPlaneOf(const plane_size_rule_t& rule, uint32_t width,
                                      uint32_t height) {
  if (!rule.present) return {};
  const auto extent = [](uint64_t pixels, uint32_t align, uint32_t mult, uint32_t div,
                         uint32_t tile_div, uint32_t final_align) {
    const uint64_t units =
        DivideRoundingUp(RoundUp(pixels, std::max(align, 1u)) * mult, std::max(div, 1u));
    return RoundUp(DivideRoundingUp(units, std::max(tile_div, 1u)), std::max(final_align, 1u));
  };
  const uint64_t stride = extent(width, rule.width_align, rule.width_mult, rule.width_div,
                                 rule.width_tile_div, rule.stride_align);
  const uint64_t scanlines = extent(height, rule.height_align, rule.height_mult, rule.height_div,
                                    rule.height_tile_div, rule.scanline_align);
  return {stride, scanlines, RoundUp(SaturatingProduct(stride, scanlines), kPageBytes)};
}

// The bytes of the first `num_sub_planes`, which is also where the next one starts.
constexpr uint64_t MosaFrameSize(mosa_layout_t layout, uint32_t width, uint32_t height,
                                 int num_sub_planes = MOSA_NUM_SUB_PLANES) {
  uint64_t size = 0;
  for (int i = 0; i < num_sub_planes; ++i) {
    size += MosaSubPlaneOf(mosa_plane_size_rules[layout][i], width, height).size;
  }
  return size;
}

}  // namespace bv
