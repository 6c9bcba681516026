// The older interface to the DMA engine: whole NV12 or NV21 frames, given as buffers. A context
// belongs to one caller. Functions take the address of its pointer, and fail if either is null.
#pragma once

#include <cstdint>

#include "morza/image/format.h"
#include "morza/runtime/buf_desc.h"

struct bv_appv1_mosadma_ctx_t;

extern "C" {

MORZA_API bool bv_appv1_mosadma_supported();
MORZA_API uint32_t bv_appv1_mosadma_get_width_alignment();
MORZA_API uint32_t bv_appv1_mosadma_get_stride_alignment();
MORZA_API uint32_t bv_appv1_mosadma_get_height_alignment();
MORZA_API uint32_t bv_appv1_mosadma_get_min_width();
MORZA_API uint32_t bv_appv1_mosadma_get_min_height();

// Allocates a context. A failure leaves `*out` untouched.
MORZA_API int bv_appv1_mosadma_init(bv_appv1_mosadma_ctx_t** out);
// Frees the context and nulls the pointer. It does not close the session.
MORZA_API void bv_appv1_mosadma_destroy(bv_appv1_mosadma_ctx_t** ctx);

// Open a session that decodes to and encodes from linear frames like `desc`, or that decodes to
// frames like `first` and encodes from frames like `second`. Scanlines are not read: the chroma
// follows the last row of the luma. Close any earlier session first, or it is lost.
MORZA_API int bv_appv1_mosadma_open(bv_appv1_mosadma_ctx_t** ctx, const image_fmt_desc_t* desc);
MORZA_API int bv_appv1_mosadma_open_dual_desc(bv_appv1_mosadma_ctx_t** ctx,
                                              const image_fmt_desc_t* first,
                                              const image_fmt_desc_t* second);
// Succeeds without a session. After a failure the session is still open.
MORZA_API int bv_appv1_mosadma_close(bv_appv1_mosadma_ctx_t** ctx);

// Mosa to linear, and linear to mosa; `dst` is complete on return. They need an open session, and
// mapped buffers that hold their frames.
MORZA_API int bv_appv1_mosadma_decode(bv_appv1_mosadma_ctx_t** ctx, const buf_desc_t* src,
                                      const buf_desc_t* dst);
MORZA_API int bv_appv1_mosadma_encode(bv_appv1_mosadma_ctx_t** ctx, const buf_desc_t* src,
                                      const buf_desc_t* dst);

// Low-power mode: the first closes the session, and the second opens it again as it was.
MORZA_API int bv_appv1_mosadma_enter_lpm(bv_appv1_mosadma_ctx_t** ctx);
MORZA_API int bv_appv1_mosadma_exit_lpm(bv_appv1_mosadma_ctx_t** ctx);

}  // extern "C"
