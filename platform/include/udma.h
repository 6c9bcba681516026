// The processor's user-mode DMA engine. Each thread has its own, which walks a chain of descriptors
// in memory while the thread computes.
#pragma once

#include <cstdint>

#include "platform/include/export.h"
#include "platform/include/layout.h"

// The low bits of a status. Any state but these two is a fault.
constexpr uint32_t UDMA_STATE_MASK = 0x3;
constexpr uint32_t UDMA_STATE_IDLE = 0;
constexpr uint32_t UDMA_STATE_RUNNING = 1;

// The control word of a descriptor.
constexpr uint32_t UDMA_LENGTH_MASK = 0xFFFFFF;
constexpr uint32_t UDMA_TYPE_2D = 1u << 24;
constexpr uint32_t UDMA_DST_BYPASS = 1u << 28;  // Of the data cache.
constexpr uint32_t UDMA_SRC_BYPASS = 1u << 29;
constexpr uint32_t UDMA_ORDERED = 1u << 30;
constexpr uint32_t UDMA_DONE = 1u << 31;  // Set by the engine.

constexpr uint32_t UDMA_DESC_ALIGN = 32;

// A whole one-dimensional descriptor, and the start of a two-dimensional one.
struct udma_desc_t {
  udma_desc_t* next;  // Null ends the chain.
  uint32_t control;
  const void* src;
  void* dst;
};
BV_ASSERT_DEVICE_LAYOUT(offsetof(udma_desc_t, control) == 4 && offsetof(udma_desc_t, src) == 8 &&
                        sizeof(udma_desc_t) == 16);

// Widths and strides are in bytes.
struct udma_desc_2d_t {
  udma_desc_t head;
  uint32_t reserved;
  uint16_t width;
  uint16_t height;
  uint16_t src_stride;
  uint16_t dst_stride;
  uint32_t width_offsets;
};
BV_ASSERT_DEVICE_LAYOUT(offsetof(udma_desc_2d_t, width) == 20 &&
                        offsetof(udma_desc_2d_t, src_stride) == 24 && sizeof(udma_desc_2d_t) == 32);

extern "C" {

// Makes the thread's earlier writes visible to its engine.
MORZA_API void udma_release_barrier();
// Sets an idle engine to walk the chain from `first`.
MORZA_API void udma_start(udma_desc_t* first);
// Appends the chain from `first` behind `last`, the end of the one that the engine holds.
MORZA_API void udma_link(udma_desc_t* last, udma_desc_t* first);
// Both return the status: the first at once, the second when the engine has stopped.
MORZA_API uint32_t udma_poll();
MORZA_API uint32_t udma_wait();

}  // extern "C"
