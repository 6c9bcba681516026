// The value types of the compressed-frame DMA.
#pragma once

#include <cstdint>

#include "morza/image/format.h"

namespace bv::mosadma_app {

// A linear format and the compressed format that the engine converts it to and from.
struct FmtDesc {
  FmtDesc() = default;
  constexpr FmtDesc(image_fmt_t linear_fmt, image_fmt_t mosa_fmt)
      : linear(ToByte(linear_fmt)), mosa(ToByte(mosa_fmt)) {}

  constexpr image_fmt_t linear_fmt() const { return static_cast<image_fmt_t>(linear); }
  constexpr image_fmt_t mosa_fmt() const { return static_cast<image_fmt_t>(mosa); }
  bool operator==(const FmtDesc&) const = default;

  uint8_t linear = IMAGE_FMT_NULL;
  uint8_t mosa = IMAGE_FMT_NULL;

 private:
  // An id that does not fit must not pass for the format that its low byte names.
  static constexpr uint8_t ToByte(image_fmt_t fmt) {
    return fmt >= 0 && fmt <= UINT8_MAX ? fmt : IMAGE_FMT_NULL;
  }
};
static_assert(sizeof(FmtDesc) == 2);

struct UsecaseParams {
  FmtDesc fmt_desc;
  uint32_t width;  // Of the largest frame, in pixels.
  uint32_t height;
  bool unaligned;  // Frames may have any even size, if their rows and planes are padded.
  bool operator==(const UsecaseParams&) const = default;
};

// The caller's scratch buffer.
struct BufDesc {
  void* addr;
  uint32_t size;
};

// What that buffer must be like.
struct BufProp {
  uint32_t size;
  uint32_t alignment;
};

// Which frames are written back from the data cache, and dropped from it, before a transfer.
struct ProcOpts {
  bool clean_src_cache;
  bool clean_dst_cache;
};

struct PaddingParams {
  uint32_t height_alignment;  // A power of two, at most 16.
  bool noop_only;             // Fail if the frame needs any padding.
};

// The engine's clock and bandwidth vote, handed over unchanged.
struct VoteParams {
  uint32_t vote_a;
  uint32_t vote_b;
  bool operator==(const VoteParams&) const = default;
};

struct Features {
  bool unaligned_height;  // An unaligned use case takes frames of any even height.
  bool extended_pairs;    // 8-bit linear frames convert to and from the 10-bit compressed formats.
  bool pad_allowed;
};

}  // namespace bv::mosadma_app
