// Fields of motion vectors, one vector for each block of a frame. A null field counts as empty.
#pragma once

#include <cstdint>

#include "platform/include/export.h"

struct mvec_t {
  int8_t x, y;
};

struct mv_field_t {
  uint32_t width;
  uint32_t height;
  uint32_t stride;  // In vectors, not bytes.
  mvec_t* data;
};

extern "C" {

// Zeroes the vectors and the padding of their rows.
MORZA_API void mv_field_clear(mv_field_t* field);
// Copies the area that both fields have.
MORZA_API void mv_field_copy_to(const mv_field_t* src, mv_field_t* dst);

// The plain signed sums of the x components, the y components, and both.
MORZA_API int64_t mv_field_x_get_crc(const mv_field_t* field);
MORZA_API int64_t mv_field_y_get_crc(const mv_field_t* field);
MORZA_API int64_t mv_field_get_crc(const mv_field_t* field);

}  // extern "C"
