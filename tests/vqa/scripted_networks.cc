// A network library that answers as the test has told it to.
#include "platform/include/vqa_networks.h"

MORZA_API uint32_t scripted_version = VQA_NETWORKS_API_VERSION;
MORZA_API const vqa_network_desc_t* scripted_network = nullptr;

uint32_t get_api_version() { return scripted_version; }

const vqa_network_desc_t* get_network() { return scripted_network; }
