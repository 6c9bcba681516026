// A network library that publishes whatever a test puts into its `fake_networks`.
#pragma once

#include "platform/include/super_res_networks.h"

struct FakeNetworks {
  uint32_t version;
  const super_res_nn_module_desc_t* descs;
  uint32_t count;
};
