// Page-aligned, physically contiguous blocks from the system's default pool.
#pragma once

#include <cstdint>

#include "platform/include/export.h"

extern "C" {

// The allocator has no state, so both always succeed.
MORZA_API int contig_alloc_init();
MORZA_API int contig_alloc_deinit();

// The two are alike. They return null on failure.
MORZA_API void* contig_alloc(uint32_t size);
MORZA_API void* contig_alloc_uncached(uint32_t size);

// Returns the system's result, or 0 for null.
MORZA_API int contig_free(void* block);

// Always -1: no block has a file descriptor.
MORZA_API int contig_alloc_to_fd(void* block);

}  // extern "C"
