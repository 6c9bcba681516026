// The vector kernels of the high-pass filter and of the patch sums. None checks its arguments or
// asks for any alignment, and each touches only the bytes of its rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morza/kernels/frame.h"

namespace vqa_algo_preproc {

// A rectangle of bytes.
struct Area {
  Area Rows(bv::RowRange rows) const {
    return {data + rows.begin * stride, stride, width, rows.end - rows.begin};
  }

  const uint8_t* data;
  size_t stride;
  uint32_t width;
  uint32_t height;
};

// Filters the 3 × 3 windows whose top-left pixels make up `corners`.
void HpfStripeVec(const Area& corners, const int8_t* kernel, uint8_t* out, size_t out_stride);

// The most rows whose bytes StripeSumKernel can add up.
constexpr uint32_t kMaxStripeRows = 128;

// Writes the sum of each whole group of kSearchAlignment columns.
void StripeSumKernel(const Area& stripe, uint32_t* sums);

uint32_t OnePatchSumKernel(const Area& area);

}  // namespace vqa_algo_preproc
