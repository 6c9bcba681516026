// Copies by the calling thread's user-DMA engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morza/runtime/status.h"
#include "platform/include/export.h"
#include "platform/include/layout.h"
#include "platform/include/udma.h"

// The result for a null handle, parameter record or output.
constexpr int BV_USERDMA_NULL_ARGUMENT = 2;

// A descriptor's handle. It must stay in place from its init until the descriptor is done.
struct bv_userdma_desc_t {
  uint8_t storage[UDMA_DESC_ALIGN + sizeof(udma_desc_2d_t)];
  udma_desc_t* desc;  // At the first aligned address of `storage`.
};
BV_ASSERT_DEVICE_LAYOUT(offsetof(bv_userdma_desc_t, desc) == 64);

struct bv_userdma_1d_params_t {
  const void* src;
  void* dst;
  uint32_t length;     // The low 24 bits are used.
  uint8_t src_bypass;  // 1 to bypass the data cache, else 0.
  uint8_t dst_bypass;
};

// Of the sizes and strides, the low 16 bits are used.
struct bv_userdma_2d_params_t {
  const void* src;
  void* dst;
  uint32_t width;  // In bytes.
  uint32_t height;
  uint32_t src_stride;
  uint32_t dst_stride;
  uint8_t src_bypass;
  uint8_t dst_bypass;
};

extern "C" {

// The handle that this thread submitted last. Follow it only while the engine runs: a handle whose
// descriptor is done may be gone.
MORZA_API extern constinit thread_local bv_userdma_desc_t* bv_userdma_last_desc;

// Build the descriptor. The second fails, with `handle` untouched, for a stride below the width.
MORZA_API int bv_userdma_desc_init_1d(bv_userdma_desc_t* handle,
                                      const bv_userdma_1d_params_t* params);
MORZA_API int bv_userdma_desc_init_2d(bv_userdma_desc_t* handle,
                                      const bv_userdma_2d_params_t* params);

// Queue the descriptors, in order, behind the thread's earlier ones. They fail, with nothing
// queued, for one that is done and has not been built again, and when the engine has a fault.
MORZA_API int bv_userdma_desc_submit(bv_userdma_desc_t* handle);
MORZA_API int bv_userdma_desc_batch_submit(bv_userdma_desc_t* handles, int32_t count);

MORZA_API int bv_userdma_desc_is_done(const bv_userdma_desc_t* handle, bool* done);
// Spins until the descriptor is done.
MORZA_API int bv_userdma_desc_poll(const bv_userdma_desc_t* handle);
// Waits for all that the thread has queued. Fails when the engine has a fault.
MORZA_API int bv_userdma_wait_for_idle();

// Copy, and wait until the engine is idle. They refuse what one descriptor cannot hold. With
// nothing to copy, the addresses may be null.
MORZA_API int bv_userdma_memcpy(void* dst, const void* src, size_t length);
MORZA_API int bv_userdma_memcpy_rect(void* dst, uint32_t width, uint32_t height,
                                     uint32_t dst_stride, const void* src, uint32_t src_stride);

}  // extern "C"

namespace bv {

// As bv_userdma_desc_init_2d, but fails for a size or stride that the descriptor would cut.
int InitUncutUserDmaDesc(bv_userdma_desc_t& handle, const bv_userdma_2d_params_t& params);

}  // namespace bv
