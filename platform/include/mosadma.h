// The DMA engine library, which converts between linear frames and compressed mosa frames. Unless
// noted, an int32_t result is 0 on success. Records are read only during the call.
#pragma once

#include <cstdint>

#include "platform/include/export.h"
#include "platform/include/layout.h"

constexpr int32_t DMA_SUCCESS = 0;
constexpr int32_t DMA_EFAILED = -1;

// The format of the compressed frame. The engine never looks at the order of a chroma pair.
enum DmaFormat : uint16_t {
  DMA_FMT_NV12 = 1,
  DMA_FMT_NV12_Y = 2,
  DMA_FMT_P010 = 4,
  DMA_FMT_P010_Y = 5,
  DMA_FMT_ZR10 = 7,
  DMA_FMT_ZR10_Y = 8,
};

// All that the older entries take. No record carries a buffer's size: the caller answers for it.
struct DmaBaseProps {
  const void* src;
  uint8_t reserved0[28];
  uint16_t num_src_bufs = 1;
  void* dst;
  uint8_t reserved1[28];
  uint16_t num_dst_bufs = 1;
  uint16_t height;  // Like the width, in pixels and of whole tiles.
  uint16_t width;
  uint16_t stride;  // Of the linear frame, in pixels.
  DmaFormat format;
  uint16_t compressed = 1;
  uint16_t reserved2[5];
  uint16_t extra_rows;  // Between the luma and the chroma of the linear frame.
};
BV_ASSERT_DEVICE_LAYOUT(
    offsetof(DmaBaseProps, num_src_bufs) == 0x20 && offsetof(DmaBaseProps, dst) == 0x24 &&
    offsetof(DmaBaseProps, num_dst_bufs) == 0x44 && offsetof(DmaBaseProps, height) == 0x46 &&
    offsetof(DmaBaseProps, width) == 0x48 && offsetof(DmaBaseProps, stride) == 0x4a &&
    offsetof(DmaBaseProps, format) == 0x4c && offsetof(DmaBaseProps, compressed) == 0x4e &&
    offsetof(DmaBaseProps, extra_rows) == 0x5a && sizeof(DmaBaseProps) == 92);

struct DmaFrameProps {
  DmaBaseProps base;
  uint16_t extended;       // The linear frame has 8-bit samples, the compressed one 10.
  uint16_t linear_stride;  // Repeats `base.stride`.
  uint16_t linear_format;  // The caller's id for it.
  uint8_t pad;             // Set for nDmaApp3_memcpy, like the next.
  uint16_t pad_rows;
};
BV_ASSERT_DEVICE_LAYOUT(offsetof(DmaFrameProps, extended) == 0x5c &&
                        offsetof(DmaFrameProps, linear_stride) == 0x5e &&
                        offsetof(DmaFrameProps, linear_format) == 0x60 &&
                        offsetof(DmaFrameProps, pad) == 0x62 &&
                        offsetof(DmaFrameProps, pad_rows) == 0x64 && sizeof(DmaFrameProps) == 104);

extern "C" {

// The bytes of scratch that a session needs.
MORZA_API uint32_t u32DmaApp3_GetConfigBuffSize();
// The bytes of locked L2 cache that a session opened with these records needs.
MORZA_API uint32_t nDmaApp3_RequiredLockedL2(const DmaFrameProps* decode,
                                             const DmaFrameProps* encode);

// Opens a session for frames up to the records' size, of any format. Returns null on failure.
MORZA_API void* vpDmaApp3_open(const DmaFrameProps* decode, const DmaFrameProps* encode,
                               void* scratch, uint32_t scratch_size);
// After a failure the session is still open.
MORZA_API int32_t nDmaApp3_close(void* handle);

// The destination is complete on return.
MORZA_API int32_t nDmaApp3_decode(void* handle, const DmaFrameProps* frame);
MORZA_API int32_t nDmaApp3_encode(void* handle, const DmaFrameProps* frame);
// Adds `pad_rows` rows to a compressed frame, in place.
MORZA_API int32_t nDmaApp3_memcpy(void* handle, const DmaFrameProps* frame);

MORZA_API int32_t nDmaApp3_voteforClkBW(void* handle, uint32_t vote_a, uint32_t vote_b);

// The older entries, likewise.
MORZA_API void* vpDmaApp2_open(const DmaBaseProps* decode, const DmaBaseProps* encode);
MORZA_API int32_t nDmaApp2_close(void* handle);
MORZA_API int32_t nDmaApp2_decode(void* handle, const DmaBaseProps* frame);
MORZA_API int32_t nDmaApp2_encode(void* handle, const DmaBaseProps* frame);

}  // extern "C"
