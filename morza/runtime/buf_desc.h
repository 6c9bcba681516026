// Descriptors of buffers, lent by the host or allocated here, and groups of them. Every pointer
// to a descriptor or group may be null: that fails, or does nothing where there is no result.
#pragma once

#include <cstdint>

#include "morza/runtime/status.h"
#include "platform/include/export.h"

constexpr int32_t BUF_DESC_NO_FD = -1;

// How a descriptor came by its address.
enum buf_desc_map_mode_t : uint32_t {
  BUF_DESC_MAP_MODE_DEFAULT = 0,    // Given, allocated, or mapped for good: nothing to release.
  BUF_DESC_MAP_MODE_GET = 1,        // Mapped by reference.
  BUF_DESC_MAP_MODE_GET_FLUSH = 2,  // Likewise, and the cache is written back before the release.
};

struct buf_desc_t {
  int32_t fd;  // Of shared memory, or BUF_DESC_NO_FD.
  void* ptr;   // Null until mapped.
  uint32_t size;
  uint32_t offset;             // Of the data. A mapping always starts at 0.
  alignas(8) uint64_t opaque;  // Carried for the transport, never interpreted.
  buf_desc_map_mode_t map_mode;
};

// Owns its array, but not the buffers or their mappings.
struct buf_desc_grp_t {
  buf_desc_t* descs;
  uint32_t count;
};

struct buf_desc_grp_alloc_req_t {
  uint32_t size;
};

using buf_desc_init_cb_t = int (*)(buf_desc_t* desc, uint32_t index, void* ctx);
using buf_desc_destroy_cb_t = void (*)(buf_desc_t* desc, uint32_t index, void* ctx);

extern "C" {

MORZA_API void buf_desc_nullify(buf_desc_t* desc);
// Whether it has no file descriptor, no address and no size.
MORZA_API bool buf_desc_is_null(const buf_desc_t* desc);
MORZA_API int buf_desc_init(buf_desc_t* desc, int32_t fd, void* ptr, uint32_t size, uint32_t offset,
                            uint64_t opaque);
// The copy has the default mapping mode, so only `src` can release the mapping.
MORZA_API int buf_desc_init_from_desc(buf_desc_t* desc, const buf_desc_t* src);

// Map a buffer that has a file descriptor and no address, and leave any other alone: the first for
// the life of the process, the second until buf_desc_unmap.
MORZA_API int buf_desc_map(buf_desc_t* desc);
MORZA_API int buf_desc_map_get(buf_desc_t* desc, bool flush);
// Releases only what buf_desc_map_get mapped. A failed release gives the platform's result.
MORZA_API int buf_desc_unmap(buf_desc_t* desc);

// Allocate a buffer, which the matching destroy frees. A failure leaves `desc` null. The heap
// refuses a size of 0, and an alignment that is neither 0 nor a power of two.
MORZA_API int buf_desc_heap_alloc_init(buf_desc_t* desc, uint32_t size);
MORZA_API int buf_desc_heap_aligned_alloc_init(buf_desc_t* desc, uint32_t size, uint32_t align);
MORZA_API void buf_desc_heap_alloc_destroy(buf_desc_t* desc);
MORZA_API int buf_desc_contig_alloc_init(buf_desc_t* desc, uint32_t size);
MORZA_API int buf_desc_contig_alloc_uncached_init(buf_desc_t* desc, uint32_t size);
MORZA_API void buf_desc_contig_alloc_destroy(buf_desc_t* desc);

MORZA_API void buf_desc_grp_nullify(buf_desc_grp_t* group);
MORZA_API bool buf_desc_grp_is_null(const buf_desc_grp_t* group);

// Makes a group of copies. Like the inits below, it leaves the group empty on failure.
MORZA_API int buf_desc_grp_init(buf_desc_grp_t* group, const buf_desc_t* descs, uint32_t count);
// The same from another group, except that a null `src` fails with `group` untouched.
MORZA_API int buf_desc_grp_init_from_desc_grp(buf_desc_grp_t* group, const buf_desc_grp_t* src);
// Frees the array alone: unmap first.
MORZA_API void buf_desc_grp_destroy(buf_desc_grp_t* group);

// Makes each descriptor with `init`. Its first failure is returned, after `destroy` (which may be
// null) has undone the earlier ones.
MORZA_API int buf_desc_grp_init_using_cb(buf_desc_grp_t* group, uint32_t count,
                                         buf_desc_init_cb_t init, buf_desc_destroy_cb_t destroy,
                                         void* ctx);
MORZA_API void buf_desc_grp_destroy_using_cb(buf_desc_grp_t* group, buf_desc_destroy_cb_t destroy,
                                             void* ctx);

// Allocate one buffer for each request, or none. The matching destroy frees buffers and array.
MORZA_API int buf_desc_grp_heap_alloc_init(buf_desc_grp_t* group,
                                           const buf_desc_grp_alloc_req_t* reqs, uint32_t count);
MORZA_API int buf_desc_grp_heap_aligned_alloc_init(buf_desc_grp_t* group, uint32_t align,
                                                   const buf_desc_grp_alloc_req_t* reqs,
                                                   uint32_t count);
MORZA_API void buf_desc_grp_heap_alloc_destroy(buf_desc_grp_t* group);
MORZA_API int buf_desc_grp_contig_alloc_init(buf_desc_grp_t* group,
                                             const buf_desc_grp_alloc_req_t* reqs, uint32_t count);
MORZA_API void buf_desc_grp_contig_alloc_destroy(buf_desc_grp_t* group);

// Map every descriptor. A failure unmaps those before it.
MORZA_API int buf_desc_grp_map(buf_desc_grp_t* group);
MORZA_API int buf_desc_grp_map_get(buf_desc_grp_t* group, bool flush);
// Unmap every descriptor, or those from `first` up to but not including `end`, until one fails.
MORZA_API int buf_desc_grp_unmap(buf_desc_grp_t* group);
MORZA_API int buf_desc_grp_unmap_range(buf_desc_grp_t* group, uint32_t first, uint32_t end);

}  // extern "C"
