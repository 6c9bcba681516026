// The library of super-resolution models, which is loaded by name.
#pragma once

#include <cstdint>

#include "platform/include/export.h"
#include "platform/include/kavi.h"
#include "platform/include/layout.h"

constexpr char SUPER_RES_NETWORKS_LIB_NAME[] = "libtelvo_morza_networks.so";
constexpr uint32_t SUPER_RES_NETWORKS_API_VERSION = 5;

// A model takes max_in_height × max_in_width × {Y, U, V} bytes with the picture at their origin.
// For each square of scale_denom² positions it gives the luma residual of scale_num² output pixels.
struct super_res_nn_module_desc_t {
  bv_kavi_module_desc_t module;
  const char* graph_name;
  uint32_t max_in_width;
  uint32_t max_in_height;
  uint32_t scale_num;
  uint32_t scale_denom;
  uint32_t cost;       // Of the models that can serve a stream, the cheapest does.
  uint32_t quality_3;  // 1: serves quality 3. 0: serves the others.
};
BV_ASSERT_DEVICE_LAYOUT(offsetof(super_res_nn_module_desc_t, graph_name) == 24 &&
                        offsetof(super_res_nn_module_desc_t, quality_3) == 48 &&
                        sizeof(super_res_nn_module_desc_t) == 52);

extern "C" {

MORZA_API uint32_t super_res_networks_get_api_version();
// The first of the descriptors, which stay valid while the library is open, and their number.
MORZA_API const super_res_nn_module_desc_t* super_res_networks_get_nn_module_desc_grp();
MORZA_API uint32_t super_res_networks_get_num_nn_modules();

}  // extern "C"
