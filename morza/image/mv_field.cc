/*
 * Works on arrays of two-byte vectors whose rows lie `stride` vectors apart. Both component
 * checksums run through one loop, steered by a pointer to member, and the combined one adds the
 * two.
 */
#include "morza/image/mv_field.h"

#include <algorithm>

#include "morza/runtime/memory.h"

namespace {

int64_t Sum(const mv_field_t* field, int8_t mvec_t::*component) {
  if (!field) return 0;
  int64_t sum = 0;
  for (size_t y = 0; y < field->height; ++y) {
    for (size_t x = 0; x < field->width; ++x) sum += field->data[y * field->stride + x].*component;
  }
  return sum;
}

}  // namespace

void mv_field_clear(mv_field_t* field) {
  if (field) bv_opt_memset(field->data, 0, sizeof(mvec_t) * field->stride * field->height);
}

void mv_field_copy_to(const mv_field_t* src, mv_field_t* dst) {
  if (!src || !dst) return;
  // The rect copy gets its widths and strides in bytes: a common width of 5 vectors copies 10
  // bytes a row.
  bv_opt_memcpy_rect(dst->data, sizeof(mvec_t) * std::min(src->width, dst->width),
                     std::min(src->height, dst->height), sizeof(mvec_t) * dst->stride, src->data,
                     sizeof(mvec_t) * src->stride);
}

int64_t mv_field_x_get_crc(const mv_field_t* field) { return Sum(field, &mvec_t::x); }

int64_t mv_field_y_get_crc(const mv_field_t* field) { return Sum(field, &mvec_t::y); }

int64_t mv_field_get_crc(const mv_field_t* field) {
  return mv_field_x_get_crc(field) + mv_field_y_get_crc(field);
}
