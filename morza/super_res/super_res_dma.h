// How a super-resolution session decodes and encodes compressed frames. An int result is the
// bv::Status of the DMA class.
#pragma once

#include "morza/engine/dma.h"
#include "morza/super_res/super_res_limits.h"

struct super_res_dma_ctx_t {
  bv::mosadma_app::MosadmaApp* app;  // Owned from init to destroy, and otherwise null.
};

extern "C" {

MORZA_API int super_res_dma_init(super_res_dma_ctx_t* ctx);
// Closes and frees the object, if there is one.
MORZA_API void super_res_dma_destroy(super_res_dma_ctx_t* ctx);
MORZA_API bv::mosadma_app::MosadmaApp* super_res_get_mosadma_app_from_ctx(super_res_dma_ctx_t* ctx);

// What the scratch buffer of an open must be like.
MORZA_API bv::mosadma_app::BufProp super_res_dma_get_scratch_prop();

// The pair that has `fmt` on one of its sides, and whether the DMA converts it.
#ifdef __clang__  // The pair has constructors, but is returned as its two bytes would be.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
MORZA_API bv::mosadma_app::FmtDesc super_res_dma_get_fmt_desc(image_fmt_t fmt);
#ifdef __clang__
#pragma clang diagnostic pop
#endif
MORZA_API bool super_res_dma_query_fmt_supported(image_fmt_t fmt);

// The limits of that pair. A failure leaves the record that admits nothing.
MORZA_API int super_res_dma_get_limits(image_fmt_t fmt, super_res_limits_t* out);
// What the pairs of NV12, P010 and ZR10 all admit. A failure leaves `out` untouched.
MORZA_API int super_res_dma_get_worst_case_limits(super_res_limits_t* out);

// Open a use case on a DMA session of its own, or on the one that the process shares. The pair that
// counts is the use case's own, and of `scratch` only the address and the size do.
MORZA_API int super_res_dma_open(super_res_dma_ctx_t* ctx, bv::mosadma_app::FmtDesc pair,
                                 bv::mosadma_app::UsecaseParams usecase, const buf_desc_t* scratch);
MORZA_API int super_res_dma_open_shared(super_res_dma_ctx_t* ctx, bv::mosadma_app::FmtDesc pair,
                                        bv::mosadma_app::UsecaseParams worst,
                                        bv::mosadma_app::UsecaseParams request,
                                        const buf_desc_t* scratch);
MORZA_API int super_res_dma_close(super_res_dma_ctx_t* ctx);

// Compressed to linear, and linear to compressed. `dst` is complete on return.
MORZA_API int super_res_dma_decode(super_res_dma_ctx_t* ctx, const image_t* src, image_t* dst);
MORZA_API int super_res_dma_encode(super_res_dma_ctx_t* ctx, const image_t* src, image_t* dst);

// Put the use case to sleep, and wake it.
MORZA_API int super_res_dma_enter_lpm(super_res_dma_ctx_t* ctx);
MORZA_API int super_res_dma_exit_lpm(super_res_dma_ctx_t* ctx);

}  // extern "C"
