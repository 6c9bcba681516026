// The quality network: one measure of blocking on a patch of RGB.
#include "platform/include/vqa_networks.h"

#include "platform/networks/byte_tensor.h"

namespace networks {
namespace {

constexpr uint32_t kPatchSide = 256;
constexpr float kScale = 1.0f / UINT8_MAX;

// Photographs that were never coded show ratios below 1.15, and most coarsely coded ones above 1.5.
constexpr kavi::SerializedContext<1> kContext = {
    .graphs = {{.name = "blocking",
                .operation = kavi::Operation::kBlocking,
                .blocking = {.activity_floor = 0.05f, .half_ratio = 1.35f}}}};

constexpr Dims kInDims = {1, kPatchSide, kPatchSide, kavi::kInputDepth};
constexpr Dims kOutDims = {1, 1, 1, 1};
constexpr kavi_tensor_t kInput = ByteTensor(kInDims, kScale);
constexpr kavi_tensor_t kOutput = ByteTensor(kOutDims, kScale);
constexpr bv_kavi_module_desc_t kModule = {&kContext, sizeof kContext, &kInput, 1, &kOutput, 1};

constexpr vqa_network_desc_t kNetwork = {
    .graph_name = kContext.graphs[0].name,
    .module_desc = &kModule,
    .in_height = kInDims[1],
    .in_width = kInDims[2],
    .in_depth = kInDims[3],
    .in_depth_layout = VQA_NETWORK_LAYOUT_INTERLEAVED,
    .out_height = kOutDims[1],
    .out_width = kOutDims[2],
    .out_depth = kOutDims[3],
    .out_type = NN_QUANT_TYPE_UINT8,
    .quantized = 1,
    .scale = kOutput.scale,
    .offset = kOutput.offset,
};

}  // namespace
}  // namespace networks

uint32_t get_api_version() { return VQA_NETWORKS_API_VERSION; }

const vqa_network_desc_t* get_network() { return &networks::kNetwork; }
