// Copies and fills of bytes and of rectangles of bytes, and handing bytes to a DMA engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/include/export.h"

extern "C" {

// Each writes exactly the named bytes and returns `dst`. Widths and strides are in bytes, and a
// fill writes the low byte of `value`. With nothing to write, the addresses may be null.
MORZA_API void* bv_opt_memcpy(void* dst, const void* src, size_t size);
MORZA_API void* bv_opt_memcpy_rect(void* dst, uint32_t width, uint32_t height, uint32_t dst_stride,
                                   const void* src, uint32_t src_stride);
MORZA_API void* bv_opt_memset(void* dst, uint32_t value, size_t size);
MORZA_API void* bv_opt_memset_rect(void* dst, uint32_t width, uint32_t height, uint32_t stride,
                                   uint32_t value);

}  // extern "C"

namespace bv {

// Writes the bytes back from the data cache and drops them from it, so that a DMA engine and the
// processor see the same. Ignores null.
void CleanCache(const void* addr, uint32_t size);

// The start of row `y`, which may be negative, of a plane whose rows lie `stride` bytes apart.
inline uint8_t* Row(void* plane, ptrdiff_t stride, ptrdiff_t y) {
  return static_cast<uint8_t*>(plane) + y * stride;
}

inline const uint8_t* Row(const void* plane, ptrdiff_t stride, ptrdiff_t y) {
  return static_cast<const uint8_t*>(plane) + y * stride;
}

}  // namespace bv
