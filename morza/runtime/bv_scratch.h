// Working memory carved from a block that the caller lends.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "morza/runtime/integer.h"
#include "morza/runtime/status.h"

namespace bv {

// The step of every bump allocator: takes `size` bytes at the next multiple of `align`. Returns
// null, with nothing changed, when they do not fit or `align` is not a power of two.
inline void* BumpAlloc(uint8_t*& cursor, uint32_t& remaining, uint32_t size, uint32_t align) {
  if (!std::has_single_bit(align)) return nullptr;
  const uintptr_t gap = AlignmentGap(AddressOf(cursor), align);
  const uint64_t need = uint64_t{gap} + size;
  if (need > remaining) return nullptr;
  uint8_t* piece = cursor + gap;
  cursor = piece + size;
  remaining -= need;
  return piece;
}

// Hands out aligned pieces of one block, which stays the caller's.
struct MORZA_API ScratchArena {
  // Gives kMissingArgument for a null `base` with a size, and kFailed unless `align`, the least
  // alignment of every piece, is a power of two. The fields are stored in any case.
  Status Init(void* base, uint32_t size, uint32_t align);

  // Returns null when the piece cannot be had.
  void* Alloc(uint32_t size, uint32_t align) {
    return BumpAlloc(cursor, remaining, size, std::max(min_align, align));
  }

  uint8_t* cursor = nullptr;
  uint32_t remaining = 0;
  uint32_t min_align = 1;
};

// Adds up requests: `size` bytes aligned to `max_align` let an arena of the same `min_align` serve
// them in the same order.
struct MORZA_API ScratchReq {
  // Fails, with nothing changed, unless `align` is a power of two.
  Status Init(uint32_t align);

  // Fails, with nothing changed, when the total would not fit 32 bits. It is formed in 64, where
  // neither the rounding nor the sum can wrap.
  [[nodiscard]] Status Add(uint32_t piece_size, uint32_t align) {
    const uint64_t total = RoundUp(size, std::max(min_align, align)) + piece_size;
    if (!FitsU32(total)) return Status::kFailed;
    size = static_cast<uint32_t>(total);
    max_align = std::max(max_align, align);
    return Status::kOk;
  }

  uint32_t size = 0;
  uint32_t min_align = 1;
  uint32_t max_align = 1;
};

}  // namespace bv
