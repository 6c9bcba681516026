// The first stage: finds the most detailed patch of a frame, or takes a fixed one, and hands it to
// the network in RGB.
//
// An int result is a VQA_* code. Each call checks its context, the state, and then its other
// pointers. Queries and controls work between init and destroy.
#pragma once

#include <cstdint>

#include "morza/image/image.h"
#include "morza/image/tensor.h"
#include "morza/kernels/frame.h"
#include "morza/vqa/preproc/vqa_algo_preproc_ctrls.h"
#include "morza/vqa/preproc/vqa_algo_preproc_patch_norm.h"
#include "morza/vqa/vqa_types.h"

using vqa_algo_preproc_open_params_t = vqa_open_params_t;

struct vqa_algo_preproc_kernel_env_t {
  scratch_info_t scratch;
  thread_info_t threads;
};

// What an opened stage works with, and otherwise all zeros. Its memory is the caller's scratch.
struct vqa_algo_preproc_workspace_t {
  bv_thread_group_impl_t thread_group;
  uint32_t thread_group_ready;

  uint8_t* work_frame_buf;
  image_t work_frame;  // The 8-bit form of a P010 frame.
  uint8_t* hpf_plane;
  image_plane_desc_t hpf_plane_desc;
  scratch_info_t patch_scratch;
  vqa_algo_preproc_patch_t top_patch;

  // The two copies take a patch that the kernels cannot read where it lies.
  uint8_t* chroma_copy;
  uint8_t* uv444_planes[2];
  vqa_algo_preproc_kernel_env_t upscale;
  uint8_t* luma_copy;
  uint8_t* rgb_planes[3];
  vqa_algo_preproc_kernel_env_t csc;
  vqa_algo_preproc_kernel_env_t pack;
};

// An opened one points into itself, and must not be moved.
struct vqa_algo_preproc_ctx_t {
  vqa_state_t state;
  vqa_algo_preproc_ctrls_t ctrls;  // Owns its kernel unless that is the built-in one.
  vqa_algo_preproc_open_params_t open_params;
  const image_t* cur_in;  // The 8-bit frame under way: the caller's, or the work frame.
  image_tensor_t* cur_out;
  uint32_t process_mode;
  vqa_algo_preproc_workspace_t work;
};

namespace vqa_algo_preproc {

constexpr uint32_t kValidStates = VQA_STATE_INIT | VQA_STATE_OPENED;

// The conversion takes one stride for Y, U and V, so beside luma that is read in place, the U and V
// planes have the frame's. They have room for this one.
constexpr uint32_t kMaxInPlaceStride = 2048;

inline thread_info_t AllWorkers(vqa_algo_preproc_workspace_t& work) {
  return {&work.thread_group, work.thread_group.num_threads};
}

// Whether the stage's workers are running. If not, that is logged under the name `caller`.
bool CheckWorkersReady(const char* caller, const vqa_algo_preproc_workspace_t& work);

// Whether the format and the limits admit the frame. A format that is not is logged.
bool AdmitsFrame(const vqa_algo_preproc_ctx_t& ctx, const vqa_algo_preproc_open_params_t& params);
// Whether the workspace that an open lays out for a frame that the limits admit fits in the
// budgeted scratch. A frame that does not is logged.
bool BudgetHolds(const vqa_algo_preproc_ctx_t& ctx, const vqa_algo_preproc_open_params_t& params);

}  // namespace vqa_algo_preproc

extern "C" {

MORZA_API int vqa_algo_preproc_init(vqa_algo_preproc_ctx_t* ctx);
// Closes first if need be.
MORZA_API void vqa_algo_preproc_destroy(vqa_algo_preproc_ctx_t* ctx);

// True for NV12, NV21 and P010. Any other format has limits that admit no size.
MORZA_API bool vqa_algo_preproc_query_fmt_supported(const vqa_algo_preproc_ctx_t* ctx,
                                                    image_fmt_t fmt);
MORZA_API void vqa_algo_preproc_get_in_limits(const vqa_algo_preproc_ctx_t* ctx, image_fmt_t fmt,
                                              vqa_limits_t* out);
// Whether a stage that has the budgeted scratch opens for these parameters: the format and the
// limits admit the frame, and the budget holds what an open lays out for it. The limits admit
// frames, such as 1920 × 1920, that need more.
MORZA_API bool vqa_algo_preproc_query_open_params_supported(
    const vqa_algo_preproc_ctx_t* ctx, const vqa_algo_preproc_open_params_t* params);

MORZA_API int vqa_algo_preproc_get_default_ctrls_desc(const vqa_algo_preproc_ctx_t* ctx,
                                                      vqa_algo_preproc_ctrls_desc_t* out);
MORZA_API int vqa_algo_preproc_get_default_ctrls(const vqa_algo_preproc_ctx_t* ctx,
                                                 vqa_algo_preproc_ctrls_t* out);
MORZA_API int vqa_algo_preproc_ctrls_get_limits(const vqa_algo_preproc_ctx_t* ctx,
                                                vqa_algo_preproc_ctrls_limits_t* out);
MORZA_API int vqa_algo_preproc_get_ctrls_desc(const vqa_algo_preproc_ctx_t* ctx,
                                              vqa_algo_preproc_ctrls_desc_t* out);
MORZA_API int vqa_algo_preproc_get_ctrls(const vqa_algo_preproc_ctx_t* ctx,
                                         vqa_algo_preproc_ctrls_t* out);
// A failure changes nothing. An opened stage clamps the region to its frame.
MORZA_API int vqa_algo_preproc_set_ctrls(vqa_algo_preproc_ctx_t* ctx,
                                         const vqa_algo_preproc_ctrls_t* ctrls);

// Chooses between the vector paths, which are the default, and the scalar twins of all kernels.
MORZA_API int vqa_algo_preproc_set_process_mode(vqa_algo_preproc_ctx_t* ctx, uint32_t mode);

// Depends on the number of workers alone. It covers 1920 × 1080 and 1080 × 1920.
MORZA_API int vqa_algo_preproc_get_scratch_size(const vqa_algo_preproc_ctx_t* ctx, uint32_t* size);

// Takes its memory from `scratch` and starts the workers; an opened stage is closed first. It tries
// any frame that the limits admit: one too large for the scratch gives VQA_ERR_NO_MEMORY, and one
// that does not hold an enabled region VQA_ERR_INVALID_PARAM. A failure leaves the stage closed
// and its controls as they were.
MORZA_API int vqa_algo_preproc_open(vqa_algo_preproc_ctx_t* ctx,
                                    const vqa_algo_preproc_open_params_t* params,
                                    vqa_scratch_mgr_t* scratch);
MORZA_API int vqa_algo_preproc_close(vqa_algo_preproc_ctx_t* ctx);

// Writes the patch to `out` as interleaved RGB, and the mean of its high-pass response to
// `patch_norm`. `in` is mapped and has the opened size, and strides that are multiples of 128. A
// frame as wide or as high as a patch has no candidate: it gives its top-left patch and a norm of
// 0.
MORZA_API int vqa_algo_preproc_process(vqa_algo_preproc_ctx_t* ctx, const image_t* in,
                                       image_tensor_t* out, double* patch_norm);

}  // extern "C"
