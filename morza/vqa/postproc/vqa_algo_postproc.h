// The last stage: turns the network's value and the patch norm into a score that is steady in time.
//
// An int result is a VQA_* code. Each call checks its context, the state, and then its other
// pointers. Queries and controls work between init and destroy.
#pragma once

#include <cstdint>

#include "morza/engine/nn_quant_params.h"
#include "morza/image/tensor.h"
#include "morza/vqa/utils/vqa_common_utils.h"
#include "morza/vqa/vqa_types.h"

struct vqa_algo_postproc_open_params_t {
  uint32_t reserved;
};

// What the stage remembers of the frames so far. Starts as all zeros.
struct vqa_algo_postproc_filter_state_t {
  uint32_t window_count;
  alignas(8) double psnr_sum;
  double norm_sum;
  uint32_t seeded;  // Whether a window has closed.
  alignas(8) double smoothed_psnr;
  double smoothed_norm;
};

struct vqa_algo_postproc_ctx_t {
  vqa_state_t state;
  vqa_algo_postproc_ctrls_t ctrls;  // Owns those of its tables that are not built in.
  vqa_algo_postproc_open_params_t open_params;
  // The arguments of the latest frame, for a debugger.
  const image_tensor_t* last_tensor;
  const double* last_patch_norm;
  vqa_algo_postproc_output_t* last_output;
  vqa_algo_postproc_filter_state_t filter;
};

extern "C" {

MORZA_API int vqa_algo_postproc_init(vqa_algo_postproc_ctx_t* ctx);
// Closes first if need be.
MORZA_API void vqa_algo_postproc_destroy(vqa_algo_postproc_ctx_t* ctx);

// True for any record.
MORZA_API bool vqa_algo_postproc_query_open_params_supported(
    const vqa_algo_postproc_ctx_t* ctx, const vqa_algo_postproc_open_params_t* params);

MORZA_API int vqa_algo_postproc_get_default_ctrls_desc(const vqa_algo_postproc_ctx_t* ctx,
                                                       vqa_algo_postproc_ctrls_desc_t* out);
MORZA_API int vqa_algo_postproc_get_default_ctrls(const vqa_algo_postproc_ctx_t* ctx,
                                                  vqa_algo_postproc_ctrls_t* out);
MORZA_API int vqa_algo_postproc_ctrls_get_limits(const vqa_algo_postproc_ctx_t* ctx,
                                                 vqa_algo_postproc_ctrls_limits_t* out);
MORZA_API int vqa_algo_postproc_get_ctrls_desc(const vqa_algo_postproc_ctx_t* ctx,
                                               vqa_algo_postproc_ctrls_desc_t* out);
MORZA_API int vqa_algo_postproc_get_ctrls(const vqa_algo_postproc_ctx_t* ctx,
                                          vqa_algo_postproc_ctrls_t* out);
// A failure changes nothing. The window under way carries on, under the new length.
MORZA_API int vqa_algo_postproc_set_ctrls(vqa_algo_postproc_ctx_t* ctx,
                                          const vqa_algo_postproc_ctrls_t* ctrls);

// The size is 0.
MORZA_API int vqa_algo_postproc_get_scratch_size(const vqa_algo_postproc_ctx_t* ctx,
                                                 uint32_t* size);

// May be repeated. Forgets the frames so far, and takes nothing from `scratch`.
MORZA_API int vqa_algo_postproc_open(vqa_algo_postproc_ctx_t* ctx,
                                     const vqa_algo_postproc_open_params_t* params,
                                     const vqa_scratch_mgr_t* scratch);
MORZA_API int vqa_algo_postproc_close(vqa_algo_postproc_ctx_t* ctx);

// Forgets the frames so far if the stage is opened. Always succeeds.
MORZA_API int vqa_algo_postproc_reset(vqa_algo_postproc_ctx_t* ctx);

// Adds a frame to the window, and writes the smoothed PSNR plus the adjustment for the smoothed
// norm. Both are 0 until a window has closed. Unless `nn_output` holds exactly one element of a
// known type, it gives VQA_ERR_FMT_MISMATCH and adds nothing.
MORZA_API int vqa_algo_postproc_process(vqa_algo_postproc_ctx_t* ctx,
                                        const image_tensor_t* nn_output,
                                        const nn_quant_params_t* quant, const double* patch_norm,
                                        vqa_algo_postproc_output_t* out);

}  // extern "C"
