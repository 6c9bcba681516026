// The runtime and the models that all network stages of the process share.
#pragma once

#include <cstdint>
#include <optional>

#include "morza/super_res/super_res_nn.h"
#include "platform/include/super_res_networks.h"

namespace bv::super_res::models {

// No model may take a wider or a higher picture.
constexpr uint32_t kMaxInputSide = 2560;

// Each pair counts its users: the first creates, and the last destroys. A failure counts nobody.
int JoinRuntime();
void LeaveRuntime();
int JoinModels();
void LeaveModels();

// Whether a model that is loaded at this moment serves the stream. Anyone may ask.
bool Serve(const super_res_nn_open_params_t& stream, uint32_t quality);

// The rest takes no lock on the models, and so is only for those who have joined them.

// The index of the cheapest model that serves the stream, and the first of several that cost alike.
std::optional<uint32_t> Choose(const super_res_nn_open_params_t& stream, uint32_t quality);
const super_res_nn_module_desc_t& Desc(uint32_t index);
// Runs a model, and returns the runtime adapter's result. `quant` may be null.
int process_main(uint32_t index, const image_tensor_t* in, const image_tensor_t* out,
                 nn_quant_params_t* quant);

}  // namespace bv::super_res::models
