// The library of the quality-assessment network, which is loaded by name.
#pragma once

#include <cstdint>

#include "platform/include/export.h"
#include "platform/include/kavi.h"
#include "platform/include/layout.h"

constexpr char VQA_NETWORKS_LIB_NAME[] = "libtelvo_vqa_networks.so";
constexpr uint32_t VQA_NETWORKS_API_VERSION = 1;

// The type of a network's output elements.
enum nn_quant_type_t : uint8_t {
  NN_QUANT_TYPE_UINT8 = 0,
  NN_QUANT_TYPE_UINT16 = 1,
  NN_QUANT_TYPE_UINT32 = 2,
  NN_QUANT_TYPE_FLOAT32 = 3,
};

constexpr uint8_t VQA_NETWORK_LAYOUT_INTERLEAVED = 0;
constexpr uint8_t VQA_NETWORK_LAYOUT_PLANAR = 1;

struct vqa_network_desc_t {
  const char* graph_name;
  const bv_kavi_module_desc_t* module_desc;
  uint32_t in_height, in_width, in_depth;  // Of bytes.
  uint8_t in_depth_layout;
  uint32_t out_height, out_width, out_depth;  // Always interleaved.
  alignas(4) nn_quant_type_t out_type;
  alignas(4) uint8_t quantized;  // Not 0: an output element q stands for scale × (q + offset).
  float scale;
  int32_t offset;
};
BV_ASSERT_DEVICE_LAYOUT(offsetof(vqa_network_desc_t, in_depth_layout) == 20 &&
                        offsetof(vqa_network_desc_t, out_type) == 36 &&
                        offsetof(vqa_network_desc_t, quantized) == 40 &&
                        offsetof(vqa_network_desc_t, scale) == 44 &&
                        sizeof(vqa_network_desc_t) == 52);

extern "C" {

MORZA_API uint32_t get_api_version();
// Valid while the library is open.
MORZA_API const vqa_network_desc_t* get_network();

}  // extern "C"
