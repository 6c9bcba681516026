/*
 * Replicates the edges of a plane into the memory around it, first the rows above and below, then
 * the columns at both sides. A call is checked in full before the first write; the variants with
 * an outer plane first cut the border down to the room there is. The vector and the scalar path
 * are pairs of fill functions behind the same driver, so both share checks and geometry. The order
 * of the fills matters: the side fill runs over the taller rect that includes the new rows, and
 * this is what fills the corners.
 */
#include "morza/kernels/image_plane_edge/image_plane_edge.h"

#include <algorithm>

#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/kernels/image_plane_edge/image_plane_edge.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

template <size_t kSize>
void RepeatUnit(const uint8_t* unit, size_t phase, uint8_t* out, size_t count) {
  // The unit is copied, already rotated by `phase`, before anything is written, so the loops below
  // start at byte 0 of a repeat and need not read the row again.
  uint8_t bytes[kSize] = {};
  for (size_t k = 0; k < kSize; ++k) bytes[k] = unit[(phase + k) % kSize];

  // A border is a few pixels wide: a full vector would seldom fit.
  const size_t units = count / kSize;
  ForEachVector<uint8_t, hn::CappedTag<uint8_t, 8>>(units, [&](auto d, size_t x) HWY_ATTR {
    // Component k of each unit is the same byte throughout, so one constant vector for each k is
    // enough.
    StoreComponents<kSize>(d, out + kSize * x,
                           [&](size_t k) HWY_ATTR { return hn::Set(d, bytes[k]); });
  });
  // The rest starts on a whole unit. With kSize 3, phase 1 and count 8, `bytes` holds unit bytes
  // 1, 2, 0; two units fill 6 bytes, and the last two get unit bytes 1 and 2.
  for (size_t k = 0; k < count % kSize; ++k) out[units * kSize + k] = bytes[k];
}

// Fills `count` bytes with the `size` bytes of `unit` over and over, starting at its byte `phase`.
void Repeat(const uint8_t* unit, size_t size, size_t phase, uint8_t* out, size_t count) {
  // Another size would write nothing. The check against kMaxByteExtent keeps it within 1 to 4.
  switch (size) {
    case 1:
      return RepeatUnit<1>(unit, phase, out, count);
    case 2:
      return RepeatUnit<2>(unit, phase, out, count);
    case 3:
      return RepeatUnit<3>(unit, phase, out, count);
    case 4:
      return RepeatUnit<4>(unit, phase, out, count);
  }
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {
namespace {

HWY_EXPORT(Repeat);

// Tied to the cases in Repeat: a larger limit needs a case for each new size.
constexpr uint32_t kMaxByteExtent = 4;

// One call's arguments, all borrowed. In the variants with an outer plane, `config` is redirected
// to a clipped copy.
struct edge_params_t {
  const image_plane_desc_t* desc;
  uint8_t* plane;
  const image_plane_edge_config_t* config;
  const thread_info_t* thread_info;
};

// Rows and byte columns count from `base`. Negative ones lie above it and to its left.
struct edge_rect_t {
  uint8_t* base;
  // Signed, like the stride and the column arithmetic, so that positions left of the plane come
  // out negative.
  ptrdiff_t byte_width;
  uint32_t rows;
  ptrdiff_t stride;

  uint8_t* Row(ptrdiff_t y) const { return bv::Row(base, stride, y); }
};

// Rows or byte columns that lie wholly on one side of a rect.
struct Band {
  // `begin` must not exceed `end`, as size() turns the difference into an unsigned number. The
  // sign of `begin` also tells the fills which side they are on, and an empty band at the top or
  // left begins at 0.
  ptrdiff_t begin;
  ptrdiff_t end;

  bool empty() const { return begin == end; }
  size_t size() const { return end - begin; }
};

bool check_valid_plane_desc(const image_plane_desc_t* desc) {
  return CheckWholePixels(__func__, desc);
}

bool check_valid_edge_config(const image_plane_edge_config_t* config,
                             const image_plane_desc_t& desc) {
  BV_REQUIRE(config, false, "%s: Received NULL args\n", __func__);
  BV_REQUIRE(config->condition == IMAGE_PLANE_EDGE_CONDITION_REPLICATE, false,
             "%s: Received invalid edge condition %d\n", __func__, config->condition);
  BV_REQUIRE(image_plane_edge_query_bpp_supported(config, desc.bpp.num), false,
             "%s: Unsupported edge byte extent\n", __func__);
  BV_REQUIRE(image_plane_edge_query_res_supported(config, desc.width, desc.height), false,
             "%s: Unsupported resolution\n", __func__);
  return true;
}

bool check_valid_plane_ptr(const uint8_t* plane) {
  BV_REQUIRE(plane, false, "%s: Received NULL args\n", __func__);
  return true;
}

// The order matters: the configuration check reads the descriptor, so the descriptor has to pass
// first.
bool check_edge_params(const edge_params_t& params) {
  return check_valid_plane_desc(params.desc) &&
         check_valid_edge_config(params.config, *params.desc) &&
         check_valid_plane_ptr(params.plane) && check_thread_info_valid(params.thread_info);
}

// Points `params` at `clipped`: its configuration, cut down to the room that the outer plane has.
bool set_edge_params_safe(edge_params_t& params, image_plane_edge_config_t& clipped,
                          const image_plane_desc_t* outer_desc, const uint8_t* outer,
                          const uint32_t* origin) {
  BV_REQUIRE(params.desc && outer_desc && params.config && origin, false,
             "%s: Received NULL args\n", __func__);
  if (!check_valid_plane_desc(outer_desc)) return false;
  const image_plane_desc_t& inner = *params.desc;
  BV_REQUIRE(inner.bpp.num == outer_desc->bpp.num, false,
             "%s: The outer plane bpp.num must match the input plane bpp.num\n", __func__);
  BV_REQUIRE(inner.stride == outer_desc->stride, false,
             "%s: The outer plane stride must match the input plane stride\n", __func__);
  // Widened to 64 bits so that the sums with width and height below cannot wrap.
  const uint64_t x = origin[0], y = origin[1];
  // Addresses are compared as integers. For an origin of {2, 3}, a stride of 64 and 1 byte per
  // pixel, the inner plane must start 194 bytes after the outer one.
  BV_REQUIRE(AddressOf(outer) + y * inner.stride + x * inner.bpp.num == AddressOf(params.plane),
             false, "%s: Failed to align inner plane origin to the inner plane pointer\n",
             __func__);
  BV_REQUIRE(x + inner.width <= outer_desc->width && y + inner.height <= outer_desc->height, false,
             "%s: Inner plane is not contained within the outer plane\n", __func__);

  clipped = *params.config;
  // The containment check above keeps these subtractions from wrapping. With an outer height of
  // 100, y = 10 and an inner height of 80, a bottom border of 16 rows becomes 10. `extent` is left
  // as it is, since it describes what is read from the inner plane.
  clipped.top = std::min<uint64_t>(clipped.top, y);
  clipped.bottom = std::min<uint64_t>(clipped.bottom, outer_desc->height - y - inner.height);
  clipped.left = std::min<uint64_t>(clipped.left, x);
  clipped.right = std::min<uint64_t>(clipped.right, outer_desc->width - x - inner.width);
  // From here `params` depends on the caller's `clipped`, which must outlive its use.
  params.config = &clipped;
  return true;
}

// The name under which both kinds of band report a thread group's refusal.
constexpr char kDriver[] = "run";

int edge_fill_rows(const edge_rect_t& rect, Band band, const thread_info_t* threads) {
  // The rows that a job gets count from the start of the border band, not from the plane, hence
  // `band.begin + rows.begin` below.
  return TryEachBand(kDriver, threads, band.size(), [&](RowRange rows) {
    if (rect.byte_width == 0) return BV_FAILED;
    // The source row belongs to the plane and lies outside the band, so jobs can read it while
    // others write.
    const uint8_t* source = rect.Row(band.begin < 0 ? 0 : rect.rows - 1);
    // A source stride of 0 makes the copy read the same row for each output row.
    bv_opt_memcpy_rect(rect.Row(band.begin + rows.begin), rect.byte_width, rows.end - rows.begin,
                       rect.stride, source, /*src_stride=*/0);
    return BV_OK;
  });
}

int edge_fill_cols(const edge_rect_t& rect, Band band, ptrdiff_t extent,
                   const thread_info_t* threads) {
  // The split is over the rect's rows, not over the band's columns, so a job reads and writes
  // within its own rows.
  return ForEachBand(kDriver, threads, rect.rows, [&](RowRange rows) {
    if (band.empty()) return;
    // The units line up with the plane, so the left band may start in the middle of one.
    const bool left = band.begin < 0;
    // Not negative for a band that has columns: the resolution check refuses side borders on a
    // plane narrower than `extent`.
    const ptrdiff_t unit = left ? 0 : rect.byte_width - extent;
    // For an extent of 3 bytes and a left band of 4, this is 6 - 4 = 2: columns -4 to -1 get unit
    // bytes 2, 0, 1, 2, and the plane continues with byte 0. The right band starts exactly at a
    // unit.
    const size_t phase = left ? RoundUp(band.size(), extent) - band.size() : 0;
    for (uint32_t y = rows.begin; y < rows.end; ++y) {
      uint8_t* row = rect.Row(y);
      HWY_DYNAMIC_DISPATCH(Repeat)(row + unit, extent, phase, row + band.begin, band.size());
    }
  });
}

int edge_fill_rows_ref(const edge_rect_t& rect, Band band, const thread_info_t* /*threads*/) {
  if (!band.empty() && rect.byte_width == 0) return BV_FAILED;
  for (ptrdiff_t y = band.begin; y < band.end; ++y) {
    // Clamping gives row 0 for rows above the plane and the last row for rows below it.
    const uint8_t* source = rect.Row(std::clamp<ptrdiff_t>(y, 0, rect.rows - 1));
    for (ptrdiff_t x = 0; x < rect.byte_width; ++x) rect.Row(y)[x] = source[x];
  }
  return BV_OK;
}

int edge_fill_cols_ref(const edge_rect_t& rect, Band band, ptrdiff_t extent,
                       const thread_info_t* /*threads*/) {
  if (band.empty()) return BV_OK;
  if (rect.rows == 0) return BV_FAILED;
  const ptrdiff_t width = rect.byte_width;
  for (uint32_t y = 0; y < rect.rows; ++y) {
    uint8_t* row = rect.Row(y);
    for (ptrdiff_t x = band.begin; x < band.end; ++x) {
      // C++ remainders keep the sign of the dividend, so the left side adds `extent` back: for an
      // extent of 3, column -1 gives -1 + 3 = 2 and reads the unit's last byte. Both formulas land
      // inside the plane, so bytes of the border are not used as a source.
      row[x] = row[x < 0 ? (x % extent + extent) % extent : width - extent + (x - width) % extent];
    }
  }
  return BV_OK;
}

// The scalar functions take a thread argument that they ignore, so that their signatures match and
// edge_run can call either pair.
struct Path {
  decltype(edge_fill_rows)* fill_rows;
  decltype(edge_fill_cols)* fill_cols;
};

constexpr Path kVectorPath = {edge_fill_rows, edge_fill_cols};
constexpr Path kScalarPath = {edge_fill_rows_ref, edge_fill_cols_ref};

int edge_run(const edge_params_t& params, Path path) {
  if (!check_edge_params(params)) return BV_FAILED;
  const image_plane_desc_t& desc = *params.desc;
  const image_plane_edge_config_t& config = *params.config;
  const auto bytes = [&](uint32_t pixels) { return ptrdiff_t(Bytes(pixels, desc.bpp)); };
  // The sizes become signed before they are negated below; a negated uint32_t would be a huge
  // positive column or row.
  const ptrdiff_t width = bytes(desc.width), extent = bytes(config.extent);
  const ptrdiff_t height = desc.height, top = config.top, bottom = config.bottom;

  edge_rect_t rect = {params.plane, width, desc.height, ptrdiff_t(desc.stride)};
  int result = path.fill_rows(rect, {-top, 0}, params.thread_info);
  // The results are joined with OR, so a failed fill does not stop the later ones, and on failure
  // part of the border may have been written.
  result |= path.fill_rows(rect, {height, height + bottom}, params.thread_info);

  // The sides take in the rows just written, which fills the corners.
  rect.base = rect.Row(-top);
  // With a height of 10, a top of 2 and a bottom of 3, the rect now starts two rows higher and has
  // 15 rows.
  rect.rows += top + bottom;
  result |= path.fill_cols(rect, {-bytes(config.left), 0}, extent, params.thread_info);
  result |= path.fill_cols(rect, {width, width + bytes(config.right)}, extent, params.thread_info);
  BV_REQUIRE(result == BV_OK, result, "Internal error when processing reference\n");
  return BV_OK;
}

// Takes `params` by value because its configuration is pointed at the local `clipped`, which lives
// until edge_run returns.
int edge_run_safe(edge_params_t params, const image_plane_desc_t* outer_desc, const uint8_t* outer,
                  const uint32_t* origin, Path path) {
  image_plane_edge_config_t clipped;
  if (!set_edge_params_safe(params, clipped, outer_desc, outer, origin)) return BV_FAILED;
  return edge_run(params, path);
}

}  // namespace
}  // namespace bv

uint32_t image_plane_edge_query_bpp_supported(const image_plane_edge_config_t* config,
                                              uint32_t bpp) {
  if (!config || config->condition != IMAGE_PLANE_EDGE_CONDITION_REPLICATE) return 0;
  // The product is taken in 64 bits: an extent of 0x40000001 at 4 bytes per pixel would wrap to 4
  // in 32 bits and pass.
  return config->extent > 0 && uint64_t{config->extent} * bpp <= bv::kMaxByteExtent;
}

uint32_t image_plane_edge_query_res_supported(const image_plane_edge_config_t* config,
                                              uint32_t width, uint32_t height) {
  if (!config || config->condition != IMAGE_PLANE_EDGE_CONDITION_REPLICATE) return 0;
  // The extent matters for side borders only, and a plane without rows is refused only if rows
  // must be copied from it. A configuration with no border fits any size.
  const bool too_narrow = (config->left || config->right) && width < config->extent;
  const bool too_low = (config->top || config->bottom) && height == 0;
  return !too_narrow && !too_low;
}

uint32_t image_plane_edge_get_scratch_size() { return 0; }

int image_plane_edge_apply(const image_plane_desc_t* desc, uint8_t* plane,
                           const image_plane_edge_config_t* config, uint32_t /*reserved*/,
                           const thread_info_t* threads) {
  return bv::edge_run({desc, plane, config, threads}, bv::kVectorPath);
}

int image_plane_edge_apply_ref(const image_plane_desc_t* desc, uint8_t* plane,
                               const image_plane_edge_config_t* config, uint32_t /*reserved*/,
                               const thread_info_t* threads) {
  return bv::edge_run({desc, plane, config, threads}, bv::kScalarPath);
}

int image_plane_edge_apply_safe(const image_plane_desc_t* inner_desc, uint8_t* inner,
                                const image_plane_desc_t* outer_desc, uint8_t* outer,
                                const image_plane_edge_config_t* config, const uint32_t* origin,
                                uint32_t /*reserved*/, const thread_info_t* threads) {
  return bv::edge_run_safe({inner_desc, inner, config, threads}, outer_desc, outer, origin,
                           bv::kVectorPath);
}

int image_plane_edge_apply_safe_ref(const image_plane_desc_t* inner_desc, uint8_t* inner,
                                    const image_plane_desc_t* outer_desc, uint8_t* outer,
                                    const image_plane_edge_config_t* config, const uint32_t* origin,
                                    uint32_t /*reserved*/, const thread_info_t* threads) {
  return bv::edge_run_safe({inner_desc, inner, config, threads}, outer_desc, outer, origin,
                           bv::kScalarPath);
}

#endif  // HWY_ONCE
