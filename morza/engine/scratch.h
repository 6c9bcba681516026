// The scratch buffers that the host lends a session, and what is laid out in them at open.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "morza/engine/limits.h"
#include "morza/runtime/bv_scratch.h"

namespace bv {

// Hands out pieces of one block, which stays the host's. Pieces are never given back.
struct ScratchManager {
  // Refuses a null `base` with a size, and then changes nothing.
  bool Init(void* base, uint32_t size) {
    if (!base && size != 0) return false;
    *this = {static_cast<uint8_t*>(base), size};
    return true;
  }

  // `align` is a power of two. Returns null, with nothing changed, when the piece does not fit.
  void* Alloc(uint32_t size, uint32_t align) { return BumpAlloc(cur, remaining, size, align); }

  uint8_t* cur;
  uint32_t remaining;
};

// Whether each buffer of `group`, which has one for each requirement, is large enough. The first
// that is not is logged under the name `caller`.
bool CheckScratchSizes(const char* caller, const buf_desc_grp_t& group,
                       std::span<const buf_desc_grp_alloc_req_t> reqs);

// Whether `group` has `count` buffers from position `first` on.
constexpr bool HasBuffers(const buf_desc_grp_t& group, uint32_t first, uint32_t count) {
  return uint64_t{first} + count <= group.count;
}

// Describes the frame by which a working frame of this size is budgeted: P010, the largest format,
// with a stride that `limits` admit. Fails as image_fmt_get_desc_ does.
int DescribeBudgetFrame(const FrameLimits& limits, uint32_t width, uint32_t height,
                        image_fmt_desc_t* out);

// The scratch that holds `size` bytes at a multiple of `align`, wherever it starts. It is itself
// such a multiple.
constexpr uint32_t WithAlignmentSlack(uint32_t size, uint32_t align) {
  return RoundUp(size, align) + align;
}

// The scratch that holds all pieces, each aligned for vectors and for frames of the given limits.
constexpr uint32_t ScratchBudget(const FrameLimits& limits,
                                 std::initializer_list<uint64_t> pieces) {
  const uint32_t align = std::max({kVectorBytes, limits.addr_alignment, limits.stride_alignment});
  uint32_t total = 0;
  for (const uint64_t size : pieces) total += RoundUp(size, align);
  return total;
}

// Lays `image` out over a block of scratch. Fails as image_init does.
int InitImageAt(image_t* image, const image_fmt_desc_t& desc, void* block, uint32_t size);

}  // namespace bv
