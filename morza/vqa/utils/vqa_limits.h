// The limits record and the scratch manager of the quality assessment.
#pragma once

#include <cstdint>

#include "morza/engine/limits.h"
#include "morza/engine/scratch.h"

using vqa_limits_t = bv::FrameLimits;
using vqa_scratch_mgr_t = bv::ScratchManager;

extern "C" {

// Write bv::kNullLimits or bv::kUniversalLimits, unless `limits` is null.
MORZA_API void vqa_limits_nullify(vqa_limits_t* limits);
MORZA_API void vqa_limits_universify(vqa_limits_t* limits);

// `out` may be null, or one of the two. A missing operand gives the record that admits nothing.
MORZA_API void vqa_limits_get_intersection(const vqa_limits_t* a, const vqa_limits_t* b,
                                           vqa_limits_t* out);

// Prints the record, unless it is null, as a trace under `name`.
MORZA_API void vqa_limits_log(const vqa_limits_t* limits, const char* name);

// Whether the record admits the value. A null record admits none.
MORZA_API bool vqa_limits_query_width_compliant(const vqa_limits_t* limits, uint32_t width);
MORZA_API bool vqa_limits_query_height_compliant(const vqa_limits_t* limits, uint32_t height);
MORZA_API bool vqa_limits_query_res_compliant(const vqa_limits_t* limits, uint32_t width,
                                              uint32_t height);
MORZA_API bool vqa_limits_query_stride_compliant(const vqa_limits_t* limits, uint32_t stride);
MORZA_API bool vqa_limits_query_addr_compliant(const vqa_limits_t* limits, const void* address);

// Round up to the minimum and the alignment, whatever the maximum. `limits` may not be null.
MORZA_API uint32_t vqa_limits_get_upper_compliant_width(const vqa_limits_t* limits, uint32_t width);
MORZA_API uint32_t vqa_limits_get_upper_compliant_height(const vqa_limits_t* limits,
                                                         uint32_t height);
MORZA_API uint32_t vqa_limits_get_upper_compliant_stride(const vqa_limits_t* limits,
                                                         uint32_t stride);

// Gives VQA_ERR_NULL_ARG for a null manager, and for a null `base` with a size.
MORZA_API int vqa_scratch_mgr_init(vqa_scratch_mgr_t* mgr, void* base, uint32_t size);
// `align` is a power of two. Returns null, with nothing changed, when the block cannot be had.
MORZA_API void* vqa_scratch_mgr_alloc(vqa_scratch_mgr_t* mgr, uint32_t size, uint32_t align);
// Does nothing.
MORZA_API void vqa_scratch_mgr_destroy(vqa_scratch_mgr_t* mgr);

}  // extern "C"
