// The quality-assessment session: predicts the PSNR of a stream's frames.
//
//   init → set scratch → open → process … → close → unset scratch → term
//
// An int result is a VQA_* code. Each call checks its context (VQA_ERR_NULL_ARG), then the state
// (VQA_ERR_STATE), then its other pointers, and a failure leaves the state as it was. Queries and
// controls work in any state between init and term. One thread at a time uses a session.
#pragma once

#include <cstdint>

#include "morza/image/image.h"
#include "morza/vqa/utils/vqa_defs.h"
#include "morza/vqa/utils/vqa_limits.h"
#include "morza/vqa/vqa_ctrls.h"
#include "morza/vqa/vqa_types.h"

struct vqa_ctx;

using vqa_ctrls_t = vqa_algo_ctrls_t;
using vqa_ctrls_desc_t = vqa_algo_ctrls_desc_t;
using vqa_ctrls_limits_t = vqa_algo_ctrls_limits_t;

// The scratch buffers, in the order in which they are asked for and lent.
enum vqa_scratch_index_t : uint32_t {
  VQA_SCRATCH_ALGO,
  VQA_SCRATCH_ALGO_IN_IMAGE,  // Takes the frames that are decoded or copied.
  VQA_SCRATCH_DMA,
  VQA_NUM_SCRATCH_BUFS,
};

extern "C" {

MORZA_API uint32_t vqa_get_ctx_size();
MORZA_API bool vqa_query_mosa_supported();

// Makes a session in `memory`, vqa_get_ctx_size() bytes aligned to 8 that stay the caller's, or on
// the heap if that is null. A failure leaves nothing behind, and `*out` null.
MORZA_API int vqa_init(vqa_ctx** out, void* memory);
// Closes and releases whatever the session still holds.
MORZA_API int vqa_term(vqa_ctx* ctx);

// An unsupported format has limits that admit no size.
MORZA_API void vqa_get_in_limits(vqa_ctx* ctx, image_fmt_t fmt, vqa_limits_t* out);
// True for NV12, NV21 and P010, and for the compressed formats that decode to them.
MORZA_API bool vqa_query_in_fmt_supported(vqa_ctx* ctx, image_fmt_t fmt);
// Whether the format and the limits admit the stream, and the scratch that is asked for holds it.
// An open refuses what this refuses.
MORZA_API bool vqa_query_open_params_supported(vqa_ctx* ctx, const vqa_open_params_t* params);

MORZA_API int vqa_get_default_ctrls_desc(vqa_ctx* ctx, vqa_ctrls_desc_t* out);
MORZA_API int vqa_get_default_ctrls(vqa_ctx* ctx, vqa_ctrls_t* out);
MORZA_API int vqa_ctrls_get_limits(vqa_ctx* ctx, vqa_ctrls_limits_t* out);
MORZA_API int vqa_get_ctrls_desc(vqa_ctx* ctx, vqa_ctrls_desc_t* out);
// The record may be changed and set again: arrays that the session already holds stay in place.
MORZA_API int vqa_get_ctrls(vqa_ctx* ctx, vqa_ctrls_t* out);
// Takes effect from the next frame. A stage that refuses its part keeps its earlier controls, but
// the stages before it keep their new ones.
MORZA_API int vqa_set_ctrls(vqa_ctx* ctx, const vqa_ctrls_t* ctrls);

// VQA_NUM_SCRATCH_BUFS, or 0 on failure.
MORZA_API uint32_t vqa_get_num_scratch_req(vqa_ctx* ctx);
// The sizes depend on neither stream nor controls. They cover 1920 × 1080 and 1080 × 1920; a frame
// of a much larger area, such as 1920 × 1440, is within the limits, but not supported.
MORZA_API int vqa_get_scratch_req(vqa_ctx* ctx, uint32_t capacity, buf_desc_grp_alloc_req_t* reqs);

// Copy the descriptors, map the buffers and load the network. The buffers stay the caller's, and
// are in use until the unset. Any failure to take them over gives VQA_ERR_SCRATCH.
MORZA_API int vqa_set_scratch_from_buf_desc_grp(vqa_ctx* ctx, const buf_desc_grp_t* grp,
                                                uint32_t first);
MORZA_API int vqa_set_scratch_from_buf_desc_arr(vqa_ctx* ctx, uint32_t count,
                                                const buf_desc_t* descs);
MORZA_API int vqa_unset_scratch(vqa_ctx* ctx);

// Lays out all working memory and starts the workers.
MORZA_API int vqa_open(vqa_ctx* ctx, const vqa_open_params_t* params);
// Leaves low-power mode first. If that fails, the session stays opened.
MORZA_API int vqa_close(vqa_ctx* ctx);

// Assesses a frame of the opened format and size, mapping it if need be, and allocates nothing. The
// score moves only when a window of frames closes. Before the first does, it is the adjustment for
// a patch without detail: -3 by default.
MORZA_API int vqa_process(vqa_ctx* ctx, image_t* in, vqa_algo_postproc_output_t* out);
// Forgets the frames so far. Does nothing unless the session is opened.
MORZA_API void vqa_reset(vqa_ctx* ctx);

// An opened session refuses frames between these two. Either may be repeated.
MORZA_API int vqa_enter_lpm(vqa_ctx* ctx);
MORZA_API int vqa_exit_lpm(vqa_ctx* ctx);

}  // extern "C"
