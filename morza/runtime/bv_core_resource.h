// Blocks of SKRA, the scratch memory of the vector unit. An int result is the platform's.
#pragma once

#include <cstdint>

#include "platform/include/export.h"

extern "C" {

MORZA_API int bv_skra_get_total_size(uint32_t* size);
// The size of the largest free block.
MORZA_API int bv_skra_get_avail_size(uint32_t* size);

// Reserves as much as SKRA holds, from `min_size` up to `max_size`; two zeros ask for all of it.
// Returns null on failure. `got` may be null, and receives the block's size.
MORZA_API void* bv_skra_alloc_range(uint32_t min_size, uint32_t max_size, uint32_t* got);
MORZA_API void* bv_skra_alloc(uint32_t size, uint32_t* got);

// Succeeds for null.
MORZA_API int bv_skra_free(void* block);

}  // extern "C"
