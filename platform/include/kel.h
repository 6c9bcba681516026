// KEL, the access interface of the DSP. Unless noted, an int result is 0 on success.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/include/export.h"

constexpr int KEL_SUCCESS = 0;
constexpr int KEL_EFAILED = 1;
constexpr int KEL_PROT_READ_WRITE = 3;

// The entries that a device may lack. Each is called only after KEL_is_present has confirmed it.
enum kel_entry_t {
  KEL_ENTRY_SET_RUNTIME_LOGGING,
  KEL_ENTRY_DEBUG_V2,
  KEL_ENTRY_DEBUG_RUNTIME,
  KEL_ENTRY_MMAP,
  KEL_ENTRY_MMAP_GET,
  KEL_ENTRY_MMAP_PUT,
};

extern "C" {

// Safe to call while libraries are still being initialised.
MORZA_API bool KEL_is_present(kel_entry_t entry);

// The run-time logging switch.
MORZA_API int KEL_setTRAKRuntimeLoggingParams(uint32_t mask, const char* const* files,
                                              uint32_t num_files);
MORZA_API void KEL_debug(const char* text, int level, const char* file, int line);
MORZA_API void KEL_debug_v2(int level, const char* file, int line, const char* format,
                            va_list args);
MORZA_API void KEL_debug_runtime(int level, const char* file, int line, const char* format,
                                 va_list args);

// Maps shared memory for the life of the process. Null or all ones means failure.
MORZA_API void* KEL_mmap(void* addr, uint32_t size, int prot, int flags, int fd, long offset);
// Maps the whole of `fd`, or takes another reference to its mapping. `phys_addr` may be null.
MORZA_API int KEL_mmap_get(int fd, void** addr, uint64_t* phys_addr);
// Returns one reference; the last one ends the mapping.
MORZA_API int KEL_mmap_put(int fd);

// SKRA, the scratch memory of the vector unit. Every output pointer may be null.
MORZA_API int KEL_query_total_SKRA(uint32_t* size, uint32_t* num_pages);
MORZA_API int KEL_query_avail_SKRA(uint32_t* free_size, uint32_t* largest_block,
                                   uint32_t* num_pages);
// Returns null when refused.
MORZA_API void* KEL_request_SKRA(uint32_t size, uint32_t single_page);
MORZA_API int KEL_release_SKRA(void* block);

}  // extern "C"
