// The plain model of the motion-vector median, for its test and its benchmark.
#pragma once

#include <algorithm>
#include <span>

#include "morza/image/mv_field.h"

namespace test {

// Reorders `values`, of which there is at least one.
inline int8_t LowerMedian(std::span<int8_t> values) {
  const auto middle = values.begin() + (values.size() - 1) / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

inline void MedianModel(const mv_field_t& in, const mv_field_t& out) {
  for (size_t y = 0; y < out.height; ++y) {
    for (size_t x = 0; x < out.width; ++x) {
      int8_t xs[16], ys[16];
      for (size_t i = 0; i < 16; ++i) {
        const mvec_t vector = in.data[(4 * y + i / 4) * in.stride + 4 * x + i % 4];
        xs[i] = vector.x;
        ys[i] = vector.y;
      }
      out.data[y * out.stride + x] = {LowerMedian(xs), LowerMedian(ys)};
    }
  }
}

// The field over a plane of two-byte pixels.
template <class Plane>
mv_field_t FieldOver(const Plane& plane) {
  return {plane.desc()->width, plane.desc()->height, plane.desc()->stride / 2,
          reinterpret_cast<mvec_t*>(plane.data())};
}

}  // namespace test
