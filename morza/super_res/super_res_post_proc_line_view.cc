/*
 * Rounds each line up to a whole 128-byte stride and lays the lines out either in borrowed scratch
 * or on the heap, which sets `owned` so that the destructor frees them.
 */
#include "morza/super_res/super_res_post_proc_line_view.h"

#include "morza/kernels/frame.h"
#include "morza/runtime/integer.h"
#include "morza/runtime/log.h"

line_view_t::line_view_t(size_t line_bytes, uint32_t lines, void* scratch, size_t scratch_size)
    : stride(bv::RoundUp(line_bytes, bv::kVectorBytes)), num_lines(lines) {
  const uint64_t need = bv::SaturatingProduct(bv::RoundUp(line_bytes, bv::kVectorBytes), lines);

  if (!scratch && scratch_size == 0) {
    buffer = bv::HeapScratch(need).release();
    // A ring of 0 bytes may get a null buffer without that counting as a failed allocation.
    owned = buffer || need == 0;
    if (!owned) BV_LOG_ALWAYS("%s: Failed to allocate line buffer of size: %zu\n", __func__, need);
    return;
  }

  // An unaligned scratch loses its first bytes: one that starts 16 bytes past a boundary gives up
  // 112, so it must hold them on top of the lines.
  const uintptr_t gap = bv::AlignmentGap(bv::AddressOf(scratch), bv::kVectorBytes);
  if (need + gap > scratch_size) {
    BV_LOG_ALWAYS(
        "%s: Failed to allocate line buffer of size: %zu, provided scratch of size %zu too small "
        "due to either size or alignment requirements\n",
        __func__, need, scratch_size);
    return;
  }
  buffer = static_cast<uint8_t*>(scratch) + gap;
}
