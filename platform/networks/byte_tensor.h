#pragma once

#include "platform/include/kavi.h"
#include "platform/kavi_backend/context_format.h"

namespace networks {

using Dims = uint32_t[kavi::kTensorRank];

// Describes a tensor of bytes, each of which stands for scale × (byte + offset). Refers to `dims`.
constexpr kavi_tensor_t ByteTensor(const Dims& dims, float scale, int32_t offset = 0) {
  return {.type = KAVI_ELEMENT_8,
          .encoding = KAVI_ENCODING_SCALE_OFFSET,
          .scale = scale,
          .offset = offset,
          .rank = kavi::kTensorRank,
          .dims = dims};
}

}  // namespace networks
