#pragma once

#include <cstdint>

#include "morza/utils/pixel_pipe/types.h"

namespace bv::pixel_pipe {

// Walks an area tile by tile, row after row:
//
//   for (RoiIterator it(first_tile, width, height); !it.Done(); it.Next()) Use(it.current);
struct MORZA_API RoiIterator {
  // The area starts where the first tile does. With a negative size there is nothing to walk.
  RoiIterator(const RoiDesc& roi, int32_t area_width, int32_t area_height);

  // Moves to the next tile. An empty tile leads nowhere, and ends the walk.
  void Next();
  // Clips `current` to the area. For callers that move it themselves.
  void UpdateRoiShape();
  // Whether the walk was ended, or `current` starts outside the area.
  bool Done() const;

  RoiDesc start;
  RoiDesc current;
  int32_t width;
  int32_t height;
  bool done;
};

}  // namespace bv::pixel_pipe
