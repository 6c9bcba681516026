#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "morza/runtime/heap.h"
#include "morza/runtime/memory.h"
#include "platform/include/layout.h"

// A ring that holds the few lines of a picture around a current one.
struct line_view_t {
  // Lays the ring out in `scratch`, or on the heap when that is null with a size of 0. A ring that
  // cannot be had is logged, and leaves `buffer` null.
  MORZA_API line_view_t(size_t line_bytes, uint32_t lines, void* scratch, size_t scratch_size);
  line_view_t(const line_view_t&) = delete;
  line_view_t& operator=(const line_view_t&) = delete;
  ~line_view_t() {
    if (owned) bv::HeapFree(buffer);
  }

  // Lines above and below the picture are its first and its last.
  uint8_t* Line(int32_t line) const { return bv::Row(buffer, stride, Slot(line)); }

  // Makes `line` the current one. Every line keeps its slot.
  void MoveTo(int32_t line) {
    head = Slot(line);
    cur = std::clamp(line, 0, max);
  }

  uint8_t* buffer = nullptr;  // 128-byte aligned, like the stride.
  bool owned = false;
  int32_t head = 0;  // The slot of the current line.
  uint32_t stride;
  int32_t num_lines;
  int32_t cur = 0;
  int32_t max = 0;  // The picture's last line.

 private:
  int32_t Slot(int32_t line) const {
    const int32_t slot = (head + std::clamp(line, 0, max) - cur) % num_lines;
    return slot < 0 ? slot + num_lines : slot;
  }
};
BV_ASSERT_DEVICE_LAYOUT(sizeof(line_view_t) == 28 && offsetof(line_view_t, head) == 8);
