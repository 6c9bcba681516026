// What a super-resolution network is, for the program that fits them and the library that holds
// them.
#pragma once

#include "platform/kavi_backend/context_format.h"

namespace networks {

// An output byte is kZeroResidual plus the 8-bit codes to add to the bilinear upscale.
constexpr int32_t kZeroResidual = 128;
constexpr float kCodeScale = 1.0f / 256;

struct Network {
  uint32_t scale_num;  // The denominator is the convolution's stride.
  bool smoothed;       // Fitted through the box filter that follows at quality 3.
  kavi::Graph graph;
};

}  // namespace networks
