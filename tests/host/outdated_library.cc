// Takes the place of any library that is loaded by name, with an interface that does not fit.
#include "platform/include/super_res_networks.h"
#include "platform/include/vqa_networks.h"

uint32_t super_res_networks_get_api_version() { return SUPER_RES_NETWORKS_API_VERSION - 1; }
const super_res_nn_module_desc_t* super_res_networks_get_nn_module_desc_grp() { return nullptr; }
uint32_t super_res_networks_get_num_nn_modules() { return 0; }

uint32_t get_api_version() { return VQA_NETWORKS_API_VERSION - 1; }
const vqa_network_desc_t* get_network() { return nullptr; }
