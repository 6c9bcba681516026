// How the elements of a network's output stand for real values.
#pragma once

#include <cstdint>

#include "platform/include/vqa_networks.h"

// An integer element q stands for scale × (q + offset). A network without quantisation reports
// {0, 0, NN_QUANT_TYPE_FLOAT32}.
struct nn_quant_params_t {
  float scale;
  int32_t offset;
  nn_quant_type_t type;
};
static_assert(sizeof(nn_quant_params_t) == 12);

namespace bv {

constexpr uint32_t ElementBytes(nn_quant_type_t type) {
  if (type == NN_QUANT_TYPE_UINT32 || type == NN_QUANT_TYPE_FLOAT32) return 4;
  return type == NN_QUANT_TYPE_UINT16 ? 2 : 1;
}

}  // namespace bv
