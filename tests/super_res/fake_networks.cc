/*
 * Each entry point reads the exported struct when it is called, so a test's change shows from the
 * next call.
 */
#include "tests/super_res/fake_networks.h"

MORZA_API FakeNetworks fake_networks;

uint32_t super_res_networks_get_api_version() { return fake_networks.version; }

const super_res_nn_module_desc_t* super_res_networks_get_nn_module_desc_grp() {
  return fake_networks.descs;
}

uint32_t super_res_networks_get_num_nn_modules() { return fake_networks.count; }
