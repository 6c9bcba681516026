// How the elements of a network's output stand for real values.
#pragma once

#include <cstdint>

enum nn_elem_type_t : uint8_t {
  NN_ELEM_TYPE_U8 = 0,
  NN_ELEM_TYPE_U16 = 1,
  NN_ELEM_TYPE_U32 = 2,
  NN_ELEM_TYPE_F32 = 3,
};

// An integer element q stands for scale × (q + offset). A network without quantisation reports
// {0, 0, NN_ELEM_TYPE_F32}.
struct nn_quant_params_t {
  float scale;
  int32_t offset;
  nn_elem_type_t type;
};
static_assert(sizeof(nn_quant_params_t) == 12);
