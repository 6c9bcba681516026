#include "morza/utils/pixel_pipe/roi_iterator.h"

#include <algorithm>

namespace bv::pixel_pipe {
namespace {

// What is left of an extent from `position` on: 0 for a position outside it.
int32_t Remaining(int64_t origin, int32_t extent, int64_t position) {
  return origin <= position && position < origin + extent ? origin + extent - position : 0;
}

}  // namespace

RoiIterator::RoiIterator(const RoiDesc& roi, int32_t area_width, int32_t area_height)
    : start(roi),
      current(roi),
      width(area_width),
      height(area_height),
      done(std::min({roi.width, roi.height, area_width, area_height}) < 0) {
  UpdateRoiShape();
}

void RoiIterator::Next() {
  int64_t column = int64_t{current.column} + start.width;
  int64_t row = current.row;
  if (Remaining(start.column, width, column) == 0) {
    column = start.column;
    row += start.height;
  }
  done = Done() || start.width == 0 || start.height == 0 || std::max(row, column) > INT32_MAX;
  if (done) return;
  current.column = column;
  current.row = row;
  UpdateRoiShape();
}

void RoiIterator::UpdateRoiShape() {
  const int32_t columns = Remaining(start.column, width, current.column);
  const int32_t rows = Remaining(start.row, height, current.row);
  const bool inside = columns > 0 && rows > 0;
  current.width = inside ? std::min(columns, start.width) : start.width;
  current.height = inside ? std::min(rows, start.height) : start.height;
}

bool RoiIterator::Done() const {
  return done || Remaining(start.column, width, current.column) == 0 ||
         Remaining(start.row, height, current.row) == 0;
}

}  // namespace bv::pixel_pipe
