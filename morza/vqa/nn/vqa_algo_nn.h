// The middle stage: runs the quality network.
//
//   init → load modules → open → process … → close → unload modules → destroy
//
// The library, the runtime and the loaded network exist once in a process, from their first user to
// their last. Contexts may be used from different threads, and take turns to run the network.
//
// An int result is a VQA_* code. Each call checks its pointers and then the state, and a failure
// leaves the state as it was. Queries and controls work between init and destroy.
#pragma once

#include <cstdint>

#include "morza/engine/nn_quant_params.h"
#include "morza/image/tensor.h"
#include "morza/vqa/utils/vqa_common_utils.h"
#include "morza/vqa/vqa_types.h"

struct vqa_nn_shared_state;

using vqa_algo_nn_open_params_t = vqa_open_params_t;

struct vqa_algo_nn_ctx_t {
  vqa_algo_state_t state;
  vqa_nn_shared_state* shared;
  vqa_algo_nn_ctrls_t ctrls;
  vqa_algo_nn_open_params_t open_params;
  // Described from init on, and laid out in scratch while the stage is opened.
  image_tensor_t in_tensor;
  image_tensor_t out_tensor;
};

extern "C" {

// Gives VQA_ERR_RESOURCE for a network library that is missing or of another version, and
// VQA_ERR_INVALID_CONFIG for one without a valid network. A failure leaves nothing behind.
MORZA_API int vqa_algo_nn_init(vqa_algo_nn_ctx_t* ctx);
// Closes and unloads first if need be. Ignores null, and a context that is not initialised.
MORZA_API void vqa_algo_nn_destroy(vqa_algo_nn_ctx_t* ctx);

MORZA_API int vqa_algo_nn_load_modules(vqa_algo_nn_ctx_t* ctx);
MORZA_API int vqa_algo_nn_unload_modules(vqa_algo_nn_ctx_t* ctx);

// A frame is at least as large as the network's input. Its format does not matter.
MORZA_API void vqa_algo_nn_get_in_limits(const vqa_algo_nn_ctx_t* ctx, vqa_limits_t* out);
MORZA_API bool vqa_algo_nn_query_open_params_supported(const vqa_algo_nn_ctx_t* ctx,
                                                       const vqa_algo_nn_open_params_t* params);

MORZA_API int vqa_algo_nn_get_default_ctrls_desc(const vqa_algo_nn_ctx_t* ctx,
                                                 vqa_algo_nn_ctrls_desc_t* out);
MORZA_API int vqa_algo_nn_get_default_ctrls(const vqa_algo_nn_ctx_t* ctx, vqa_algo_nn_ctrls_t* out);
MORZA_API int vqa_algo_nn_ctrls_get_limits(const vqa_algo_nn_ctx_t* ctx,
                                           vqa_algo_nn_ctrls_limits_t* out);
MORZA_API int vqa_algo_nn_get_ctrls_desc(const vqa_algo_nn_ctx_t* ctx,
                                         vqa_algo_nn_ctrls_desc_t* out);
// These keep any word, which has no effect.
MORZA_API int vqa_algo_nn_get_ctrls(const vqa_algo_nn_ctx_t* ctx, vqa_algo_nn_ctrls_t* out);
MORZA_API int vqa_algo_nn_set_ctrls(vqa_algo_nn_ctx_t* ctx, const vqa_algo_nn_ctrls_t* ctrls);

// What an open takes for the two tensors.
MORZA_API int vqa_algo_nn_get_scratch_size(const vqa_algo_nn_ctx_t* ctx, uint32_t* size);

MORZA_API int vqa_algo_nn_open(vqa_algo_nn_ctx_t* ctx, const vqa_algo_nn_open_params_t* params,
                               vqa_scratch_mgr_t* scratch);
MORZA_API int vqa_algo_nn_close(vqa_algo_nn_ctx_t* ctx);

// Gives VQA_ERR_FMT_MISMATCH unless the tensors are described as the context's own are. Only a
// success writes `quant`, which tells how to read `out`.
MORZA_API int vqa_algo_nn_process(vqa_algo_nn_ctx_t* ctx, const image_tensor_t* in,
                                  image_tensor_t* out, nn_quant_params_t* quant);

}  // extern "C"
