#pragma once

#include "morza/engine/network_runtime.h"
#include "platform/include/vqa_networks.h"

// What all instances of the network stage share.
struct vqa_nn_shared_state {
  bv::NetworkRuntime runtime;
  const vqa_network_desc_t* network_desc = nullptr;  // The library's, while there are init users.
  bv_kavi_module_t module = {};                      // Loaded while there are module users.
};
