/*
 * Serves heap blocks and memory regions from the C library's aligned allocator and counts the
 * blocks still out. A region is made and deleted through the heap functions, so it enters the same
 * count and a failure set for allocations reaches it too. Cache cleaning moves no data and only
 * reports to a sink.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/os/control.h"
#include "platform/os/sink.h"

using standin::CacheClean;
using standin::Call;
using standin::Fails;

namespace {

constexpr tavos_mem_pool_t kDefaultPool = 1;
constexpr size_t kPageSize = 4096;

constinit std::atomic<size_t> live_blocks = 0;

}  // namespace

void* tavos_heap_alloc(size_t size, size_t align) {
  if (Fails(Call::kAllocate)) return nullptr;
  void* block = nullptr;
  // posix_memalign wants a power of two that is a multiple of a pointer's size. Raising the
  // alignment makes 0 or 1 valid, while 24 still ends in null.
  if (posix_memalign(&block, std::max(align, alignof(std::max_align_t)), size) != 0) return nullptr;
  // A size of zero may succeed with a null block. It is not counted, just as freeing null counts
  // nothing.
  if (block) ++live_blocks;
  return block;
}

void tavos_heap_free(void* block) {
  if (block) --live_blocks;
  std::free(block);
}

size_t standin::LiveHeapBlocks() { return live_blocks; }

int tavos_mem_pool_attach(const char* name, tavos_mem_pool_t* pool) {
  if (Fails(Call::kPoolAttach) || std::strcmp(name, "DEFAULT_PHYSPOOL") != 0) return TAVOS_EFAILED;
  *pool = kDefaultPool;
  return TAVOS_EOK;
}

void tavos_mem_region_attr_init(tavos_mem_region_attr_t* attr) { *attr = {}; }

void tavos_mem_region_attr_set_perms(tavos_mem_region_attr_t* attr, uint32_t perms) {
  attr->perms = perms;
}

// A region is a page-aligned heap block, and its handle is its address.
int tavos_mem_region_create(tavos_mem_region_t* region, uint32_t size, tavos_mem_pool_t pool,
                            const tavos_mem_region_attr_t* /*attr*/) {
  if (Fails(Call::kRegionCreate) || pool != kDefaultPool) return TAVOS_EFAILED;
  *region = reinterpret_cast<uintptr_t>(tavos_heap_alloc(size, kPageSize));
  // A failed allocation leaves a handle of zero.
  return *region ? TAVOS_EOK : TAVOS_EFAILED;
}

int tavos_mem_region_attr_get(tavos_mem_region_t region, tavos_mem_region_attr_t* attr) {
  // The handle is the address, so no table is needed. The other attributes stay as the caller had
  // them.
  attr->virtual_addr = reinterpret_cast<void*>(region);
  return TAVOS_EOK;
}

int tavos_mem_region_delete(tavos_mem_region_t region) {
  tavos_heap_free(reinterpret_cast<void*>(region));
  return TAVOS_EOK;
}

// Caches are coherent here, so there is nothing to do but tell a test.
int tavos_mem_cache_clean(const void* addr, uint32_t size, tavos_cache_op_t op,
                          tavos_cache_type_t /*type*/) {
  standin::Sink<CacheClean>::Send([&] { return CacheClean{addr, size, op}; });
  return TAVOS_EOK;
}

void standin::SetCacheCleanSink(std::function<void(const CacheClean&)> sink) {
  Sink<CacheClean>::Set(std::move(sink));
}
