/*
 * Applies one operation to a single plane, or to a run of planes reached through the container
 * interface. The run functions check or derive their range, make a cursor for each container and
 * hand a single-plane function to a shared loop, which stops at the first result other than BV_OK.
 * Area settles how many bytes of a row and how many rows take part; the clobber forms first swap
 * in a descriptor whose width is the whole stride. A run that stops early leaves the planes before
 * that point already processed.
 */
#include "morza/image/plane_ops.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "morza/image/format.h"
#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

using Result = image_plane_compare_result_t;

namespace {

int log_null_error() {
  BV_LOG_ERROR("%s: Received Null args\n", __func__);
  return BV_FAILED;
}

// A single-plane compare that finds no differing byte leaves this state behind.
void Reset(Result* result) {
  if (result) *result = {0, 0, IMAGE_PLANE_NONE};
}

// The bytes of a plane, or those that two planes have in common.
struct Area {
  explicit Area(const image_plane_desc_t* desc) : Area(desc, desc) {}
  // Widths are matched in bytes, not pixels, so planes of unequal bpp also have a common area: 10
  // pixels of 4 bytes and 16 pixels of 2 bytes share min(40, 32) = 32 bytes a row.
  Area(const image_plane_desc_t* a, const image_plane_desc_t* b)
      : width(std::min(image_plane_desc_get_byte_width(a), image_plane_desc_get_byte_width(b))),
        height(std::min(a->height, b->height)) {}

  bool Empty() const { return width == 0 || height == 0; }
  // Compares and checksums read the height as signed.
  bool NothingToRead() const { return width == 0 || static_cast<int32_t>(height) <= 0; }

  uint32_t width;
  uint32_t height;
};

// The plane with the padding of its rows made part of it.
image_plane_desc_t WithPadding(const image_plane_desc_t& desc) {
  // A bpp of 1/1 makes the width count bytes: 10 pixels of 3 bytes at stride 32 turn from 30 bytes
  // a row into 32. The height stays, so the rows between it and `scanlines` are still left alone.
  return {desc.stride, desc.height, {1, 1}, desc.stride, desc.scanlines};
}

// Walks the planes of a container.
class Cursor {
 public:
  // Keeps a reference to the interface, which must outlive the cursor.
  Cursor(const image_plane_intf_t* intf, int32_t start) : intf_(*intf), plane_(start) {}

  // The result may point at this cursor's own `tmp_`, so it holds only until the next call. Two
  // cursors have separate buffers, which lets one step use the descriptors of both containers.
  const image_plane_desc_t* Desc() {
    const image_plane_desc_t* desc = &tmp_;
    intf_.get_plane_desc(intf_.ctx, plane_, &tmp_, &desc, tmp_plane_);
    // Tells the container at the next call what `tmp_` already holds, so that it can skip filling
    // it again.
    tmp_plane_ = plane_;
    return desc;
  }
  const uint8_t* Readable() const { return intf_.get_const_plane_ptr(intf_.ctx, plane_); }
  uint8_t* Writable() const { return intf_.get_plane_ptr(intf_.ctx, plane_); }
  int32_t Index() const { return plane_; }
  void Advance() { ++plane_; }

 private:
  const image_plane_intf_t& intf_;
  int32_t plane_;
  int32_t tmp_plane_ = IMAGE_PLANE_NONE;
  image_plane_desc_t tmp_ = {};
};

uint32_t NumPlanes(const image_plane_intf_t* intf) { return intf->get_num_planes(intf->ctx); }

int32_t CommonPlanes(const image_plane_intf_t* a, const image_plane_intf_t* b) {
  return std::min(NumPlanes(a), NumPlanes(b));
}

int CheckRun(const char* caller, const image_plane_intf_t* intf, int32_t start, int32_t count,
             const char* side = "src") {
  if (!intf) return log_null_error();
  // Two non-negative values cannot wrap here. A negative count passes if the sum lands between 0
  // and the plane count, as 2 + -1 = 1 does, and Walk then makes no step; 0 + -1 turns into
  // 4294967295 and is refused.
  const uint32_t end = static_cast<uint32_t>(start) + count;
  BV_REQUIRE(start >= 0 && end <= NumPlanes(intf), BV_FAILED,
             "%s: Invalid plane start %d or extent %zu for plane intf %s with max planes: %zu\n",
             caller, start, count, side, NumPlanes(intf));
  return BV_OK;
}

int CheckRuns(const char* caller, const image_plane_intf_t* src, int32_t src_start,
              const image_plane_intf_t* dst, int32_t dst_start, int32_t count) {
  if (!src || !dst) return log_null_error();
  if (int rc = CheckRun(caller, src, src_start, count)) return rc;
  return CheckRun(caller, dst, dst_start, count, "dst");
}

// Calls `step` at `count` successive planes of the cursors, until it gives anything but BV_OK.
template <class Step, class... Cursors>
int Walk(const char* caller, int32_t count, Step step, Cursor& first, Cursors&... others) {
  for (int32_t i = 0; i < count; ++i) {
    const int rc = step();
    // Only BV_FAILED is logged. IMAGE_PLANES_DIFFER is an ordinary answer and leaves through the
    // next line.
    BV_REQUIRE(rc != BV_FAILED, rc, "%s: Failed to process src plane %zu\n", caller, first.Index());
    if (rc != BV_OK) return rc;
    // Moving on only after BV_OK leaves the cursors at the plane that ended the walk, where
    // image_planes_compare_main reads the index.
    first.Advance();
    (others.Advance(), ...);
  }
  return BV_OK;
}

// The plain and the clobber form have the same signature, so either can be `fill`.
int image_planes_fill_main(decltype(image_plane_fill) fill, Cursor dst, int32_t count,
                           uint32_t value) {
  // The capture must be by reference: Walk advances this same cursor, and a copy would stay on the
  // first plane.
  const auto step = [&] { return fill(dst.Desc(), dst.Writable(), value); };
  return Walk(__func__, count, step, dst);
}

// Both cursors move together, so plane `i` of the source run goes to plane `i` of the destination
// run, whatever their starts.
int image_planes_copy_to_main(decltype(image_plane_copy_to) copy, Cursor src, Cursor dst,
                              int32_t count) {
  const auto step = [&] { return copy(src.Desc(), src.Readable(), dst.Desc(), dst.Writable()); };
  return Walk(__func__, count, step, src, dst);
}

int image_planes_compare_main(decltype(image_plane_compare) compare, Cursor a, Cursor b,
                              int32_t count, Result* result) {
  const auto step = [&] { return compare(a.Desc(), a.Readable(), b.Desc(), b.Readable(), result); };
  const int rc = Walk(__func__, count, step, a, b);
  // The single-plane compare does not know which plane it was given, so the index in `a` is put in
  // here, for failures as well as differences. If the run starts at 2 and its second plane
  // differs, this is 3.
  if (rc != BV_OK && result) result->plane = a.Index();
  return rc;
}

int image_planes_get_crc_main(Cursor src, int32_t count, uint64_t* out) {
  uint64_t total = 0;
  const auto step = [&] {
    uint64_t sum = 0;
    const int rc = image_plane_get_crc(src.Desc(), src.Readable(), &sum);
    total += sum;
    return rc;
  };
  // `*out` is written only after the whole run has succeeded; a failure leaves the caller's value
  // as it was.
  if (int rc = Walk(__func__, count, step, src)) return rc;
  *out = total;
  return BV_OK;
}

}  // namespace

int image_plane_fill(const image_plane_desc_t* desc, void* plane, uint32_t value) {
  if (!desc) return log_null_error();
  const Area area(desc);
  // This comes before the address check, so an empty plane may have a null address.
  if (area.Empty()) return BV_OK;
  if (!plane) return log_null_error();
  bv_opt_memset_rect(plane, area.width, area.height, desc->stride, value);
  return BV_OK;
}

int image_plane_fill_clobber(const image_plane_desc_t* desc, void* plane, uint32_t value) {
  // Needed although image_plane_fill checks too, because WithPadding reads the descriptor first.
  if (!desc) return log_null_error();
  const image_plane_desc_t padded = WithPadding(*desc);
  return image_plane_fill(&padded, plane, value);
}

int image_plane_copy_to(const image_plane_desc_t* src_desc, const void* src,
                        const image_plane_desc_t* dst_desc, void* dst) {
  if (!src_desc || !dst_desc) return log_null_error();
  const Area area(src_desc, dst_desc);
  if (area.Empty()) return BV_OK;
  if (!src || !dst) return log_null_error();
  // Copying a plane onto itself would change nothing. The same address under two different
  // descriptors still goes to the copy.
  if (src == dst && *src_desc == *dst_desc) return BV_OK;
  bv_opt_memcpy_rect(dst, area.width, area.height, dst_desc->stride, src, src_desc->stride);
  return BV_OK;
}

int image_plane_copy_to_clobber(const image_plane_desc_t* src_desc, const void* src,
                                const image_plane_desc_t* dst_desc, void* dst) {
  if (!src_desc || !dst_desc) return log_null_error();
  // Whole rows are copied, padding and all. With byte widths of 30 and 28 at stride 32, bytes 28
  // and 29 of each source row would land in the destination's padding.
  BV_REQUIRE(bv::ByteWidth(*src_desc) == bv::ByteWidth(*dst_desc), BV_FAILED,
             "%s: Error: The plane byte widths must be equal\n", __func__);
  // Area would take the smaller of two unequal strides, and the rest of the wider padding would
  // not be copied.
  BV_REQUIRE(src_desc->stride == dst_desc->stride, BV_FAILED,
             "%s: Error: The plane strides must be equal\n", __func__);
  const image_plane_desc_t src_padded = WithPadding(*src_desc);
  const image_plane_desc_t dst_padded = WithPadding(*dst_desc);
  return image_plane_copy_to(&src_padded, src, &dst_padded, dst);
}

int image_plane_compare(const image_plane_desc_t* a_desc, const void* a,
                        const image_plane_desc_t* b_desc, const void* b, Result* result) {
  Reset(result);
  if (!a_desc || !b_desc) return log_null_error();
  // Stride and scanlines do not count as shape, so planes that are padded differently can still be
  // equal. A difference in shape leaves `result` without a position, as no byte has been read.
  const bool same_shape = a_desc->width == b_desc->width && a_desc->height == b_desc->height &&
                          a_desc->bpp == b_desc->bpp;
  return same_shape ? image_plane_compare_common(a_desc, a, b_desc, b, result)
                    : IMAGE_PLANES_DIFFER;
}

int image_plane_compare_common(const image_plane_desc_t* a_desc, const void* a,
                               const image_plane_desc_t* b_desc, const void* b, Result* result) {
  Reset(result);
  if (!a_desc || !b_desc) return log_null_error();
  const Area area(a_desc, b_desc);
  if (area.NothingToRead()) return BV_OK;
  if (!a || !b) return log_null_error();
  // The same bytes seen through the same descriptor cannot differ, so no row is read.
  if (a == b && *a_desc == *b_desc) return BV_OK;

  for (uint32_t y = 0; y < area.height; ++y) {
    const uint8_t* a_row = bv::Row(a, a_desc->stride, y);
    const uint8_t* b_row = bv::Row(b, b_desc->stride, y);
    if (std::memcmp(a_row, b_row, area.width) == 0) continue;
    // memcmp passes over the equal rows, and the search for the exact place runs once, on the
    // first row that differs. Rows 1 2 3 and 1 5 3 give byte 1, counted from the start of the row.
    const uint32_t byte = std::mismatch(a_row, a_row + area.width, b_row).first - a_row;
    if (result) *result = {.row = y, .byte = byte, .plane = 0};
    return IMAGE_PLANES_DIFFER;
  }
  return BV_OK;
}

int image_plane_get_crc(const image_plane_desc_t* desc, const void* plane, uint64_t* out) {
  if (!desc || !out) return log_null_error();
  const Area area(desc);
  // A plane with nothing to read has the sum 0 and needs no address.
  const uint32_t rows = area.NothingToRead() ? 0 : area.height;
  if (rows > 0 && !plane) return log_null_error();
  uint64_t sum = 0;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* row = bv::Row(plane, desc->stride, y);
    // std::accumulate adds in the type of its start value, so passing `sum` keeps the total in 64
    // bits and carries it from row to row.
    sum = std::accumulate(row, row + area.width, sum);
  }
  *out = sum;
  return BV_OK;
}

int image_planes_fill(const image_plane_intf_t* intf, int32_t start, int32_t count,
                      uint32_t value) {
  // CheckRun also refuses a null `intf`, so it has to come before the cursor, whose constructor
  // dereferences it.
  if (int rc = CheckRun(__func__, intf, start, count)) return rc;
  return image_planes_fill_main(image_plane_fill, {intf, start}, count, value);
}

int image_planes_fill_clobber(const image_plane_intf_t* intf, int32_t start, int32_t count,
                              uint32_t value) {
  if (int rc = CheckRun(__func__, intf, start, count)) return rc;
  return image_planes_fill_main(image_plane_fill_clobber, {intf, start}, count, value);
}

int image_planes_copy_to(const image_plane_intf_t* src, int32_t src_start,
                         const image_plane_intf_t* dst, int32_t dst_start, int32_t count) {
  if (int rc = CheckRuns(__func__, src, src_start, dst, dst_start, count)) return rc;
  return image_planes_copy_to_main(image_plane_copy_to, {src, src_start}, {dst, dst_start}, count);
}

int image_planes_copy_to_clobber(const image_plane_intf_t* src, int32_t src_start,
                                 const image_plane_intf_t* dst, int32_t dst_start, int32_t count) {
  if (int rc = CheckRuns(__func__, src, src_start, dst, dst_start, count)) return rc;
  return image_planes_copy_to_main(image_plane_copy_to_clobber, {src, src_start}, {dst, dst_start},
                                   count);
}

int image_planes_compare(const image_plane_intf_t* a, int32_t a_start, const image_plane_intf_t* b,
                         int32_t b_start, int32_t count, Result* result) {
  // Done before the checks, so that a refused run does not leave the position of an earlier
  // compare.
  Reset(result);
  if (int rc = CheckRuns(__func__, a, a_start, b, b_start, count)) return rc;
  return image_planes_compare_main(image_plane_compare, {a, a_start}, {b, b_start}, count, result);
}

int image_planes_compare_common(const image_plane_intf_t* a, int32_t a_start,
                                const image_plane_intf_t* b, int32_t b_start, int32_t count,
                                Result* result) {
  Reset(result);
  if (int rc = CheckRuns(__func__, a, a_start, b, b_start, count)) return rc;
  return image_planes_compare_main(image_plane_compare_common, {a, a_start}, {b, b_start}, count,
                                   result);
}

int image_planes_get_crc(const image_plane_intf_t* intf, int32_t start, int32_t count,
                         uint64_t* out) {
  // image_planes_get_crc_main writes through `out` without checking it.
  if (!out) return log_null_error();
  if (int rc = CheckRun(__func__, intf, start, count)) return rc;
  return image_planes_get_crc_main({intf, start}, count, out);
}

int image_planes_fill_all(const image_plane_intf_t* intf, uint32_t value) {
  if (!intf) return log_null_error();
  // A run from 0 over the container's own plane count is in range by construction, so the null
  // check is all that is needed of CheckRun.
  return image_planes_fill_main(image_plane_fill, {intf, 0}, NumPlanes(intf), value);
}

int image_planes_fill_clobber_all(const image_plane_intf_t* intf, uint32_t value) {
  if (!intf) return log_null_error();
  return image_planes_fill_main(image_plane_fill_clobber, {intf, 0}, NumPlanes(intf), value);
}

int image_planes_copy_to_all(const image_plane_intf_t* src, const image_plane_intf_t* dst) {
  if (!src || !dst) return log_null_error();
  // Surplus planes are no error: from 3 planes to 2, planes 0 and 1 are copied and the third is
  // skipped.
  return image_planes_copy_to_main(image_plane_copy_to, {src, 0}, {dst, 0}, CommonPlanes(src, dst));
}

int image_planes_copy_to_clobber_all(const image_plane_intf_t* src, const image_plane_intf_t* dst) {
  if (!src || !dst) return log_null_error();
  return image_planes_copy_to_main(image_plane_copy_to_clobber, {src, 0}, {dst, 0},
                                   CommonPlanes(src, dst));
}

int image_planes_compare_all(const image_plane_intf_t* a, const image_plane_intf_t* b,
                             Result* result) {
  Reset(result);
  if (!a || !b) return log_null_error();
  // The return value alone tells of unequal counts; `result` keeps IMAGE_PLANE_NONE.
  if (NumPlanes(a) != NumPlanes(b)) return IMAGE_PLANES_DIFFER;
  return image_planes_compare_main(image_plane_compare, {a, 0}, {b, 0}, NumPlanes(a), result);
}

int image_planes_compare_common_all(const image_plane_intf_t* a, const image_plane_intf_t* b,
                                    Result* result) {
  if (!a || !b) return log_null_error();
  return image_planes_compare_main(image_plane_compare_common, {a, 0}, {b, 0}, CommonPlanes(a, b),
                                   result);
}

int image_planes_get_crc_all(const image_plane_intf_t* intf, uint64_t* out) {
  if (!intf || !out) return log_null_error();
  // A container without planes succeeds with the sum 0.
  return image_planes_get_crc_main({intf, 0}, NumPlanes(intf), out);
}
