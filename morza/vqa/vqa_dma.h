// How a quality-assessment session decodes compressed frames. An int result is VQA_OK or
// VQA_FAILED, and the session reports the failure.
#pragma once

#include <cstdint>

#include "morza/engine/dma.h"
#include "morza/vqa/utils/vqa_limits.h"

// The adapter's whole state: the object that it owns from init to destroy.
using vqa_dma_slot_t = bv::mosadma_app::MosadmaApp*;

extern "C" {

MORZA_API bool vqa_dma_supported();

// Writes the slot only on success.
MORZA_API int vqa_dma_init(vqa_dma_slot_t* slot);
// Closes and frees the object, if there is one, and empties the slot.
MORZA_API void vqa_dma_destroy(vqa_dma_slot_t* slot);

// True for NV12, NV21 and P010, and for the compressed formats that decode to them.
MORZA_API bool vqa_dma_query_fmt_supported(const vqa_dma_slot_t* slot, image_fmt_t fmt);

// The limits of a compressed format that can be decoded; for any other, and for a null `slot`, the
// record that admits nothing. `relaxed` drops all alignments but that of the address. The DMA also
// aligns the scanlines of a linear frame, which no such record tells.
MORZA_API void vqa_dma_get_limits(const vqa_dma_slot_t* slot, image_fmt_t fmt, bool relaxed,
                                  vqa_limits_t* out);
// What all those formats admit.
MORZA_API void vqa_dma_get_worst_case_limits(const vqa_dma_slot_t* slot, vqa_limits_t* out);

// The scratch, at any address, that an open takes. Always succeeds.
MORZA_API int vqa_dma_get_scratch_size(const vqa_dma_slot_t* slot, uint32_t* size);

// Opens an exclusive use case for frames of up to 1920 × 1920. Of `linear_desc` only the format
// counts.
MORZA_API int vqa_dma_open(vqa_dma_slot_t* slot, const image_fmt_desc_t* linear_desc,
                           image_fmt_t compressed_fmt, vqa_scratch_mgr_t* scratch);
MORZA_API int vqa_dma_close(vqa_dma_slot_t* slot);

// `linear_out` is complete on return.
MORZA_API int vqa_dma_decode(vqa_dma_slot_t* slot, const image_t* compressed_in,
                             image_t* linear_out);

// Put the use case to sleep, and wake it.
MORZA_API int vqa_dma_enter_lpm(vqa_dma_slot_t* slot);
MORZA_API int vqa_dma_exit_lpm(vqa_dma_slot_t* slot);

}  // extern "C"
