#include "morza/runtime/memory.h"

#include <cstring>

#include "platform/include/tavos.h"

// A move costs the same as a copy, and lets a plane be copied onto itself.
void* bv_opt_memcpy(void* dst, const void* src, size_t size) {
  return size == 0 ? dst : std::memmove(dst, src, size);
}

void* bv_opt_memcpy_rect(void* dst, uint32_t width, uint32_t height, uint32_t dst_stride,
                         const void* src, uint32_t src_stride) {
  if (width == 0 || (width == dst_stride && width == src_stride)) {
    return bv_opt_memcpy(dst, src, size_t{width} * height);
  }
  for (uint32_t y = 0; y < height; ++y) {
    std::memmove(bv::Row(dst, dst_stride, y), bv::Row(src, src_stride, y), width);
  }
  return dst;
}

void* bv_opt_memset(void* dst, uint32_t value, size_t size) {
  return size == 0 ? dst : std::memset(dst, static_cast<uint8_t>(value), size);
}

void* bv_opt_memset_rect(void* dst, uint32_t width, uint32_t height, uint32_t stride,
                         uint32_t value) {
  if (width == 0 || width == stride) return bv_opt_memset(dst, value, size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) bv_opt_memset(bv::Row(dst, stride, y), value, width);
  return dst;
}

void bv::CleanCache(const void* addr, uint32_t size) {
  if (addr) tavos_mem_cache_clean(addr, size, TAVOS_MEM_CACHE_FLUSH_INVALIDATE, TAVOS_MEM_DCACHE);
}
