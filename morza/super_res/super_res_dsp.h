// The super-resolution session: one for each stream, driven by one thread at a time.
//
// Its life is init, set scratch, open, any number of frames, close, unset scratch, term. A call out
// of that order gives SUPER_RES_ERR_STATE, and a null pointer SUPER_RES_ERR_NULL_ARG. Queries and
// controls work in every state. A failed step leaves the session in the state that it had.
#pragma once

#include <cstdint>

#include "morza/image/image.h"
#include "morza/runtime/buf_desc.h"
#include "morza/super_res/super_res_defs.h"
#include "morza/super_res/super_res_limits.h"

struct super_res_ctx_impl;

// The sides have the same format once decoded: NV12, NV21 or P010. The output is 1, 2, 3 or, for
// 8-bit formats, 3/2 times the input in both directions. One DMA use case serves both, so two
// compressed sides must have the same format, or every frame fails.
struct super_res_open_params_t {
  // Non-zero: only the top-left `active` part of an input frame is picture. Its edge is repeated
  // over the rest, and an upscaled output is zero outside the scaled picture.
  uint32_t active_en;
  super_res_image_params_t active;
  super_res_image_params_t in;
  super_res_image_params_t out;
  uint32_t shared_mosa;  // Non-zero: join the DMA session that the process shares.
  bool operator==(const super_res_open_params_t&) const = default;
};
static_assert(sizeof(super_res_open_params_t) == 44);

// A region record must be present when it is enabled, but the whole frame is processed all the
// same.
struct super_res_roi_params_t {
  uint32_t roi_en;
  const void* roi;
};

constexpr uint32_t SUPER_RES_NUM_SCRATCH_BUFS = 3;
constexpr uint32_t SUPER_RES_MAX_OUT_LATENCY = 1;

extern "C" {

MORZA_API uint32_t super_res_get_ctx_size();
MORZA_API uint32_t super_res_get_num_scratch_req();
MORZA_API bool super_res_query_mosa_supported();

// Makes a session in `memory`, which has super_res_get_ctx_size() bytes aligned for any scalar, or
// on the heap when that is null. `reserved` is not read. A failure leaves `*ctx_out` null.
MORZA_API int super_res_init(super_res_ctx_impl** ctx_out, uint32_t reserved, void* memory);
MORZA_API int super_res_term(super_res_ctx_impl* ctx);

// What the caller's frames of a format must meet. With a null argument nothing is written.
MORZA_API void super_res_get_in_limits(const super_res_ctx_impl* ctx, image_fmt_t fmt,
                                       super_res_limits_t* out);
MORZA_API void super_res_get_out_limits(const super_res_ctx_impl* ctx, image_fmt_t fmt,
                                        super_res_limits_t* out);

MORZA_API bool super_res_query_in_fmt_supported(const super_res_ctx_impl* ctx, image_fmt_t fmt);
MORZA_API bool super_res_query_out_fmt_supported(const super_res_ctx_impl* ctx, image_fmt_t fmt);
// An upscale needs a model, and the models are loaded with the scratch. An odd size may pass here,
// but no frame has one, so it fails the open.
MORZA_API bool super_res_query_open_params_supported(const super_res_ctx_impl* ctx,
                                                     const super_res_open_params_t* params);

// Rounds a wanted input size up to one that suits its scale factor, with the wanted picture as the
// active area if the two differ. Fails, with `params` untouched, when no factor relates the sizes.
// It never writes `shared_mosa`, and writes `active` only with `active_en`. No pointer may be null.
MORZA_API int super_res_get_aligned_open_params(const super_res_image_params_t* in,
                                                const super_res_image_params_t* out,
                                                super_res_open_params_t* params);
// Whether there is an active area, and it is not the whole input.
MORZA_API bool pad_required(const super_res_open_params_t* params);

MORZA_API int super_res_get_default_ctrls(const super_res_ctx_impl* ctx, super_res_ctrls_t* out);
MORZA_API int super_res_ctrls_get_limits(const super_res_ctx_impl* ctx,
                                         super_res_ctrls_limits_t* out);
MORZA_API int super_res_get_ctrls(const super_res_ctx_impl* ctx, super_res_ctrls_t* out);
// They apply to the next frame that is upscaled. A valid quality is kept even if the rest is not.
MORZA_API int super_res_set_ctrls(super_res_ctx_impl* ctx, const super_res_ctrls_t* ctrls);

// The sizes of the three buffers, which serve any stream: for the algorithm, for the working frames
// and for the DMA. Fails for a `capacity` below three and for a null session.
MORZA_API int super_res_get_scratch_req(const super_res_ctx_impl* ctx,
                                        buf_desc_grp_alloc_req_t* reqs, uint32_t capacity);
// Borrow three buffers until unset, map those that need it, and load the models. They are the three
// from position `first` of a group, or the first three of an array.
MORZA_API int super_res_set_scratch_from_buf_desc_grp(super_res_ctx_impl* ctx,
                                                      const buf_desc_grp_t* group, uint32_t first);
MORZA_API int super_res_set_scratch_from_buf_desc_arr(super_res_ctx_impl* ctx,
                                                      const buf_desc_t* descs, uint32_t count);
MORZA_API int super_res_unset_scratch(super_res_ctx_impl* ctx);

MORZA_API int super_res_open(super_res_ctx_impl* ctx, const super_res_open_params_t* params);
// Also ends low-power mode.
MORZA_API int super_res_close(super_res_ctx_impl* ctx);

// Drops the frame in flight, if any, and lets the next call choose the latency. Ignores null.
MORZA_API void super_res_reset(super_res_ctx_impl* ctx);

// In low-power mode the DMA sleeps, frames are refused and the frame in flight is kept. Both
// succeed when there is nothing to do.
MORZA_API int super_res_enter_lpm(super_res_ctx_impl* ctx);
MORZA_API int super_res_exit_lpm(super_res_ctx_impl* ctx);

// Decodes a compressed frame through the use case of a stream that has a compressed side.
MORZA_API int super_res_decode_image(super_res_ctx_impl* ctx, const image_t* src, image_t* dst);

// Takes one mapped frame, which it only reads, and keeps no reference to either image.
//
// With a `latency` of 0, `out` receives the result of `in`. With 1 it receives that of the previous
// call's input, and may be null if there was none. The first call after a reset pins the latency.
// A call with no input and no frame in flight resets the session, so draining latency 1 takes two
// such calls. A failed call does not advance the pipeline, and may be repeated.
MORZA_API int super_res_process(super_res_ctx_impl* ctx, image_t* in, image_t* out,
                                uint32_t latency);
// The same with a region, given in two arguments or in one.
MORZA_API int super_res_process_roi_split(super_res_ctx_impl* ctx, image_t* in, uint32_t roi_en,
                                          const void* roi, image_t* out, uint32_t latency);
MORZA_API int super_res_process_main(super_res_ctx_impl* ctx, image_t* in,
                                     super_res_roi_params_t region, image_t* out, uint32_t latency);

}  // extern "C"

namespace bv::super_res {

// What super_res_query_open_params_supported answers, with the reason of a refusal logged as an
// error, as super_res_open logs it.
bool SupportsStream(const super_res_ctx_impl* ctx, const super_res_open_params_t& params);

}  // namespace bv::super_res
