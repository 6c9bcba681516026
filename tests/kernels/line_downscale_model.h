// The plain model of the line downscale, one output sample at a time, for its test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "morza/kernels/image_plane_line_downscale/image_plane_line_downscale.h"

namespace test {

// The low-pass filter of one factor: output j weighs the input positions from factor × j − lead on,
// and so centres on the factor positions from factor × j.
struct DownscaleTaps {
  uint32_t factor;
  int64_t lead;
  std::vector<uint32_t> weights;
};

// Of the factors whose quotient, rounded up, gives `out`, the smallest.
inline const DownscaleTaps& TapsFor(uint32_t in, uint32_t out) {
  static const DownscaleTaps kTaps[] = {
      {1, 0, {1}},
      {2, 1, {1, 3, 3, 1}},
      {4, 3, {1, 3, 6, 10, 12, 12, 10, 6, 3, 1}},
      {8, 4, {1, 3, 9, 19, 33, 51, 65, 75, 75, 65, 51, 33, 19, 9, 3, 1}},
  };
  for (const DownscaleTaps& taps : kTaps) {
    if (uint64_t{taps.factor} * out >= in) return taps;
  }
  return kTaps[3];
}

// The weighted mean of the window of output `j`, rounded half up. `at` reads the positions, which
// stop at the first and the last of `length`.
template <class At>
uint32_t WindowMean(const DownscaleTaps& taps, uint32_t j, uint32_t length, const At& at) {
  uint32_t sum = 0, total = 0;
  for (size_t i = 0; i < taps.weights.size(); ++i) {
    const int64_t position = int64_t{taps.factor} * j - taps.lead + static_cast<int64_t>(i);
    sum += taps.weights[i] * at(std::clamp<int64_t>(position, 0, int64_t{length} - 1));
    total += taps.weights[i];
  }
  return (sum + total / 2) / total;
}

// Each output sample is the mean down its window of rows, each of which is first the mean across
// its window of columns, rounded. A 10-bit sample counts by its word's high byte.
inline void LineDownscaleModel(const image_plane_line_downscale_params_t& params) {
  const image_plane_desc_t& in = params.in_desc;
  const image_plane_desc_t& out = params.out_desc;
  const uint32_t components = params.in_layout.components_per_pix;
  const DownscaleTaps& across = TapsFor(in.width, out.width);
  const DownscaleTaps& down = TapsFor(in.height, out.height);
  for (uint32_t c = 0; c < components; ++c) {
    const auto sample = [&](int64_t column, int64_t row) -> uint32_t {
      const uint8_t* samples = params.in_layout.planes[0] + row * in.stride;
      return params.in_layout.bitwidth == 8 ? samples[column * components + c]
                                            : samples[2 * column + 1];
    };
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        params.out_layout.planes[c][size_t{y} * out.stride + x] =
            WindowMean(down, y, in.height, [&](int64_t row) {
              return WindowMean(across, x, in.width,
                                [&](int64_t column) { return sample(column, row); });
            });
      }
    }
  }
}

}  // namespace test
