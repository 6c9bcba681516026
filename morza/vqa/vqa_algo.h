// The assessment of linear frames: preprocessing, network and postprocessing as one component.
//
//   init → prepare → open → process … → close → unprepare → destroy
//
// An int result is a VQA_* code. Each call checks its pointers and then the state, and a failure
// leaves the state as it was. Queries and controls work between init and destroy.
#pragma once

#include <cstdint>

#include "morza/vqa/nn/vqa_algo_nn.h"
#include "morza/vqa/postproc/vqa_algo_postproc.h"
#include "morza/vqa/preproc/vqa_algo_preproc.h"

using vqa_algo_open_params_t = vqa_open_params_t;

// An opened one points into itself, and must not be moved.
struct vqa_algo_ctx_t {
  vqa_algo_state_t state;
  vqa_algo_preproc_ctx_t preproc;
  vqa_algo_nn_ctx_t nn;
  vqa_algo_postproc_ctx_t postproc;
};

extern "C" {

// A failure leaves nothing behind.
MORZA_API int vqa_algo_init(vqa_algo_ctx_t* ctx);
// Closes and unprepares first if need be. Ignores null.
MORZA_API void vqa_algo_destroy(vqa_algo_ctx_t* ctx);

// Load the network, and unload it.
MORZA_API int vqa_algo_prepare(vqa_algo_ctx_t* ctx);
MORZA_API int vqa_algo_unprepare(vqa_algo_ctx_t* ctx);

// True for NV12, NV21 and P010. Any other format has limits that admit no size.
MORZA_API bool vqa_algo_query_fmt_supported(const vqa_algo_ctx_t* ctx, image_fmt_t fmt);
MORZA_API void vqa_algo_get_in_limits(const vqa_algo_ctx_t* ctx, image_fmt_t fmt,
                                      vqa_limits_t* out);
// Those of P010, the largest format.
MORZA_API void vqa_algo_get_worst_case_in_limits(const vqa_algo_ctx_t* ctx, vqa_limits_t* out);
// Whether the format and the limits admit the stream, and the budgeted scratch holds it.
MORZA_API bool vqa_algo_query_open_params_supported(const vqa_algo_ctx_t* ctx,
                                                    const vqa_algo_open_params_t* params);

// Each goes through the stages in their order, and stops at the first that fails.
MORZA_API int vqa_algo_get_default_ctrls_desc(const vqa_algo_ctx_t* ctx,
                                              vqa_algo_ctrls_desc_t* out);
MORZA_API int vqa_algo_get_default_ctrls(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_t* out);
MORZA_API int vqa_algo_ctrls_get_limits(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_limits_t* out);
MORZA_API int vqa_algo_get_ctrls_desc(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_desc_t* out);
MORZA_API int vqa_algo_get_ctrls(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_t* out);
MORZA_API int vqa_algo_set_ctrls(vqa_algo_ctx_t* ctx, const vqa_algo_ctrls_t* ctrls);

MORZA_API int vqa_algo_get_scratch_size(const vqa_algo_ctx_t* ctx, uint32_t* size);

// `scratch` is mapped, and in use until the close. A stage that fails to open gives VQA_FAILED.
MORZA_API int vqa_algo_open(vqa_algo_ctx_t* ctx, const vqa_algo_open_params_t* params,
                            const buf_desc_t* scratch);
MORZA_API int vqa_algo_close(vqa_algo_ctx_t* ctx);

// `in` is mapped and complies with the limits. A failure writes no score, and counts no frame.
MORZA_API int vqa_algo_process(vqa_algo_ctx_t* ctx, const image_t* in,
                               vqa_algo_postproc_output_t* out);
// Forgets the frames so far. Does nothing unless the algorithm is opened.
MORZA_API void vqa_algo_reset(vqa_algo_ctx_t* ctx);

}  // extern "C"
