// The plain model of the bilinear upscale, one output sample at a time, for its test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "morza/kernels/image_plane_upscale/upscale_params.h"

namespace test {

// One side of an upscale: a plane descriptor that all its planes share, and where its components
// lie. With one plane the components of a pixel follow each other; else each has its own plane.
struct BilinearSide {
  const image_plane_desc_t& desc;
  const upscale_pix_layout_t& layout;

  // The byte at which component `k` of column `x`, row `y` starts. A 10-bit sample is a
  // little-endian word whose top ten bits count.
  uint8_t* At(uint32_t k, uint32_t x, uint32_t y) const {
    const size_t sample_bytes = layout.bitwidth == 8 ? 1 : 2;
    uint8_t* plane =
        layout.num_planes == 1 ? layout.planes[0] + k * sample_bytes : layout.planes[k];
    return plane + size_t{y} * desc.stride + size_t{x} * desc.bpp.num;
  }
  uint32_t Read(uint32_t k, uint32_t x, uint32_t y) const {
    const uint8_t* p = At(k, x, y);
    return layout.bitwidth == 8 ? p[0] : (p[0] | (p[1] << 8)) >> 6;
  }
  void Write(uint32_t k, uint32_t x, uint32_t y, uint32_t value) const {
    uint8_t* p = At(k, x, y);
    if (layout.bitwidth == 8) {
      p[0] = value;
    } else {
      p[0] = (value << 6) & 0xFF;
      p[1] = value >> 2;
    }
  }
};

// Output sample (x, y) samples the input at (x, y) × den ÷ num, between the input samples around
// that point, each weighted by its nearness in num-ths; reads past the last column or row take the
// last one. The weights of a sample add up to num², which mult ÷ div divides out, truncating: 1 ÷ 4
// for 2/1, and 114 ÷ 1024 in place of 1 ÷ 9 for 3/1 and 3/2.
inline void BilinearModel(const BilinearSide& in, const BilinearSide& out, uint32_t num,
                          uint32_t den) {
  const uint32_t mult = num == 2 ? 1 : 114;
  const uint32_t div = num == 2 ? 4 : 1024;
  const uint32_t largest = (1U << out.layout.bitwidth) - 1;
  for (uint32_t k = 0; k < in.layout.components_per_pix; ++k) {
    const auto sample = [&](uint32_t column, uint32_t row) {
      return in.Read(k, std::min(column, in.desc.width - 1), std::min(row, in.desc.height - 1));
    };
    for (uint32_t y = 0; y < out.desc.height; ++y) {
      // Input row jy and py num-ths of the way to the next.
      const uint32_t jy = y * den / num, py = y * den - jy * num;
      for (uint32_t x = 0; x < out.desc.width; ++x) {
        const uint32_t jx = x * den / num, px = x * den - jx * num;
        const auto across = [&](uint32_t row) {
          return (num - px) * sample(jx, row) + px * sample(jx + 1, row);
        };
        const uint32_t v = (num - py) * across(jy) + py * across(jy + 1);
        out.Write(k, x, y, std::min(mult * v / div, largest));
      }
    }
  }
}

}  // namespace test
