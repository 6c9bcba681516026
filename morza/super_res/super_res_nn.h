// The network stage: chooses the model that serves a stream, and runs it.
//
// All instances of a process share one runtime and one set of models, and their graphs run one at a
// time. A call in the wrong state gives SUPER_RES_ERR_STATE, and a null pointer
// SUPER_RES_ERR_NULL_ARG. Queries and controls work from init to destroy.
#pragma once

#include <cstdint>

#include "morza/engine/nn_quant_params.h"
#include "morza/image/tensor.h"
#include "morza/super_res/super_res_defs.h"
#include "morza/super_res/super_res_limits.h"

enum super_res_nn_state_t : int32_t {
  SUPER_RES_NN_STATE_DESTROYED = -1,
  SUPER_RES_NN_STATE_INIT = 0,
  SUPER_RES_NN_STATE_LOADED = 1,
  SUPER_RES_NN_STATE_OPENED = 2,
};

struct super_res_nn_open_params_t {
  uint32_t in_width;
  uint32_t in_height;
  uint32_t out_width;
  uint32_t out_height;
};

// A tensor is sized for its model's largest picture. The stream's own fills `region`.
struct super_res_nn_tensor_config_t {
  image_tensor_desc_t desc;
  image_tensor_tile_desc_t region;
};

enum super_res_nn_tensor_t {
  SUPER_RES_NN_TENSOR_IN,
  SUPER_RES_NN_TENSOR_OUT,
  SUPER_RES_NN_NUM_TENSORS,
};

struct super_res_nn_ctx_t {
  super_res_nn_state_t state;
  super_res_nn_open_params_t open_params;
  super_res_nn_tensor_config_t in_config;
  super_res_nn_tensor_config_t out_config;
  super_res_nn_ctrls_t ctrls;
  uint32_t module_index;  // Of the model in use, in the network library's order.
};

extern "C" {

// The first instance starts the runtime, whose result a failure passes on.
MORZA_API int super_res_nn_init(super_res_nn_ctx_t* ctx);
// Closes and unloads as far as needed. Ignores null and a context that is destroyed already.
MORZA_API void super_res_nn_destroy(super_res_nn_ctx_t* ctx);

// The first instance to load opens the network library and loads all its models, or leaves nothing
// behind. The last to unload releases them.
MORZA_API int super_res_nn_load_modules(super_res_nn_ctx_t* ctx);
MORZA_API int super_res_nn_unload_modules(super_res_nn_ctx_t* ctx);

// Whether the sizes are within the limits, and a loaded model serves them at the current quality.
MORZA_API bool super_res_nn_query_open_params_supported(const super_res_nn_ctx_t* ctx,
                                                        const super_res_nn_open_params_t* params);

// Without a usable context these give the record that admits nothing, or a size of 0.
MORZA_API void super_res_nn_get_in_limits(const super_res_nn_ctx_t* ctx, super_res_limits_t* out);
MORZA_API void super_res_nn_get_out_limits(const super_res_nn_ctx_t* ctx, super_res_limits_t* out);
MORZA_API uint32_t super_res_nn_get_worst_case_in_tensor_size(const super_res_nn_ctx_t* ctx);
MORZA_API uint32_t super_res_nn_get_worst_case_out_tensor_size(const super_res_nn_ctx_t* ctx);

MORZA_API int super_res_nn_get_default_ctrls(const super_res_nn_ctx_t* ctx,
                                             super_res_nn_ctrls_t* out);
MORZA_API int super_res_nn_ctrls_get_limits(const super_res_nn_ctx_t* ctx,
                                            super_res_nn_ctrls_limits_t* out);
MORZA_API int super_res_nn_get_ctrls(const super_res_nn_ctx_t* ctx, super_res_nn_ctrls_t* out);
MORZA_API int super_res_nn_set_ctrls(super_res_nn_ctx_t* ctx, const super_res_nn_ctrls_t* ctrls);

// Chooses the cheapest model that serves the stream, which fixes the shapes of the tensors.
MORZA_API int super_res_nn_open(super_res_nn_ctx_t* ctx, const super_res_nn_open_params_t* params);
MORZA_API int super_res_nn_close(super_res_nn_ctx_t* ctx);

// Writes SUPER_RES_NN_NUM_TENSORS configurations of an open stage.
MORZA_API int super_res_nn_get_tensor_configs(const super_res_nn_ctx_t* ctx,
                                              super_res_nn_tensor_config_t* out);

// Runs the model for the current quality on tensors of exactly those configurations. Fails if that
// model has other shapes than the one chosen at open. `quant`, unless null, receives the scale and
// the offset of the output.
MORZA_API int super_res_nn_process(super_res_nn_ctx_t* ctx, const image_tensor_t* in,
                                   const image_tensor_t* out, nn_quant_params_t* quant);

}  // extern "C"
