// The algorithm: upscales one linear frame into another, within scratch that is laid out at open.
//
// Its life is init, prepare, open, any number of frames, close, unprepare, destroy. A call out of
// that order gives SUPER_RES_ERR_STATE, and a null pointer SUPER_RES_ERR_NULL_ARG. Queries and
// controls work in every state. A failure leaves the state as it was.
#pragma once

#include <cstdint>

#include "morza/image/image.h"
#include "morza/image/tensor.h"
#include "morza/kernels/frame.h"
#include "morza/super_res/super_res_defs.h"
#include "morza/super_res/super_res_limits.h"
#include "morza/super_res/super_res_nn.h"

struct super_res_algo_open_params_t {
  uint32_t pad_en;  // 1: only the top-left `active` part of an input frame is picture.
  super_res_image_params_t active;
  super_res_image_params_t in;
  super_res_image_params_t out;
};
static_assert(sizeof(super_res_algo_open_params_t) == 40);

// The caller's memory, which must not move while it is open. The workers, and everything that
// points into the scratch, exist only while it is open at a scale other than 1:1.
struct super_res_algo_ctx_t {
  super_res_state_t state;
  super_res_algo_open_params_t open_params;
  super_res_limits_t in_limits;
  super_res_limits_t out_limits;
  scratch_info_t upscale_scratch;
  bv_thread_group_impl_t workers;
  super_res_nn_ctx_t nn;

  // The chroma at the luma's size. Both planes take the stride of the luma that is packed with
  // them.
  image_plane_desc_t uv_desc;
  uint8_t* u_plane;
  uint8_t* v_plane;
  uint32_t uv_max_stride;

  image_t input_downshifted;  // The 8-bit form of a 10-bit input.
  image_tensor_t in_tensor;
  image_tensor_tile_t in_tile;  // Where the picture lies in its tensor.
  image_tensor_t out_tensor;
  image_tensor_tile_t out_tile;
  image_t y_up_bilinear;
  scratch_info_t post_proc_scratch;
  super_res_post_proc_ctrls_t post_proc_ctrls;
};

extern "C" {

MORZA_API int super_res_algo_init(super_res_algo_ctx_t* ctx);
// Closes and unprepares as far as needed. Ignores null.
MORZA_API void super_res_algo_destroy(super_res_algo_ctx_t* ctx);

// Load and unload the models.
MORZA_API int super_res_algo_prepare(super_res_algo_ctx_t* ctx);
MORZA_API int super_res_algo_unprepare(super_res_algo_ctx_t* ctx);

// True for linear NV12, NV21 and P010.
MORZA_API bool super_res_algo_query_in_fmt_supported(const super_res_algo_ctx_t* ctx,
                                                     image_fmt_t fmt);
MORZA_API bool super_res_algo_query_out_fmt_supported(const super_res_algo_ctx_t* ctx,
                                                      image_fmt_t fmt);
// One format throughout, sizes within the limits, an active area inside the input, and either 1:1
// or a factor that both the bilinear upscale and a loaded model serve, for an input whose luma can
// be packed: at the alignment of 128, one at most 2432 wide.
MORZA_API bool super_res_algo_query_open_params_supported(
    const super_res_algo_ctx_t* ctx, const super_res_algo_open_params_t* params);

// What frames must meet. Without a context or a supported format, the record that admits nothing.
MORZA_API void super_res_algo_get_in_limits(const super_res_algo_ctx_t* ctx, image_fmt_t fmt,
                                            super_res_limits_t* out);
MORZA_API void super_res_algo_get_out_limits(const super_res_algo_ctx_t* ctx, image_fmt_t fmt,
                                             super_res_limits_t* out);
MORZA_API void super_res_algo_get_worst_case_in_limits(const super_res_algo_ctx_t* ctx,
                                                       super_res_limits_t* out);
MORZA_API void super_res_algo_get_worst_case_out_limits(const super_res_algo_ctx_t* ctx,
                                                        super_res_limits_t* out);

MORZA_API int super_res_algo_get_default_ctrls(const super_res_algo_ctx_t* ctx,
                                               super_res_ctrls_t* out);
MORZA_API int super_res_algo_ctrls_get_limits(const super_res_algo_ctx_t* ctx,
                                              super_res_ctrls_limits_t* out);
MORZA_API int super_res_algo_get_ctrls(const super_res_algo_ctx_t* ctx, super_res_ctrls_t* out);
// They apply from the next frame. A valid quality is kept even if the rest is refused.
MORZA_API int super_res_algo_set_ctrls(super_res_algo_ctx_t* ctx, const super_res_ctrls_t* ctrls);

// The scratch, at a multiple of 128, that serves any stream.
MORZA_API int super_res_algo_get_scratch_size(const super_res_algo_ctx_t* ctx, uint32_t* size);

// Borrows `scratch` until close. It must be mapped and of that size whatever the stream, and its
// offset is not applied. A 1:1 stream does not look at it.
MORZA_API int super_res_algo_open(super_res_algo_ctx_t* ctx,
                                  const super_res_algo_open_params_t* params,
                                  const buf_desc_t* scratch);
MORZA_API int super_res_algo_close(super_res_algo_ctx_t* ctx);

// Upscales a frame, or copies it at 1:1. Both frames are as opened, and meet the limits. An upscale
// refuses an 8-bit luma stride above 2432, which TakesInPlace tells beforehand. It zeroes the
// output outside the scaled active area, if there is one. After a failure the output is undefined.
MORZA_API int super_res_algo_process(super_res_algo_ctx_t* ctx, const image_t* in, image_t* out);
// First repeats the edge of the active area, which there must be, over the rest of `in`.
MORZA_API int super_res_algo_pad_and_process(super_res_algo_ctx_t* ctx, image_t* in, image_t* out);

}  // extern "C"

namespace bv::super_res {

// The pitch of the U and V planes. The luma that is packed with them shares their descriptor, so
// no wider stride can be upscaled.
constexpr uint32_t kUvMaxStride = 2432;

// That of the 8-bit working frame, whose luma is packed in place of a 10-bit input's.
constexpr uint64_t DownshiftedStride(uint32_t width) { return RoundUp(width, kVectorBytes); }

// Whether the opened algorithm can take `in` where it lies. Otherwise a copy in a frame of the
// limits' alignments can be taken: the open refuses an input whose narrowest stride is too wide.
bool TakesInPlace(const super_res_algo_ctx_t& ctx, const image_t& in);

// Whether `ctx`, of the algorithm or of a session, exists and is in one of its states.
template <class Context>
bool IsLive(const Context* ctx) {
  return ctx && ctx->state <= SUPER_RES_STATE_OPENED;
}

constexpr super_res_nn_open_params_t NetworkParamsOf(const super_res_algo_open_params_t& params) {
  return {params.in.width, params.in.height, params.out.width, params.out.height};
}

}  // namespace bv::super_res
