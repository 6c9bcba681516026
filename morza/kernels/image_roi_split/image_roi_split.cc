/*
 * Composes a picture from two others of the same size: a rectangle from one, the rest from the
 * other, with an optional border drawn over the seam. The entry point checks everything before it
 * writes, then rounds the region outward to even coordinates so that it starts on a whole chroma
 * sample. For each plane it copies the surroundings, then the region, then paints the border,
 * which must come last because it covers parts of both. Rectangles stay in luma pixels throughout,
 * and `Window` alone turns them into addresses for a plane.
 */
#include "morza/kernels/image_roi_split/image_roi_split.h"

#include <algorithm>
#include <array>

#include "morza/image/plane_ops.h"
#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

namespace {

// Used both as plane indices and as the vertical shift in `Window`, so the values 0 and 1 matter.
constexpr uint32_t kLuma = 0;
constexpr uint32_t kChroma = 1;

// Half-open, in luma pixels. Signed and wide, since a border may reach far outside the picture.
struct Rect {
  int64_t left, top, right, bottom;

  // Inverted rectangles count as empty too, which is what `Within` yields for two that do not
  // meet.
  bool Empty() const { return left >= right || top >= bottom; }
  Rect Within(const Rect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }
};

// Clearing the lowest bit rounds toward minus infinity, for negative values as well: 5 gives 4 and
// -3 gives -4.
int64_t EvenDown(int64_t value) { return value & ~int64_t{1}; }
int64_t EvenUp(int64_t value) { return EvenDown(value + 1); }

// The rest of the picture: above the region, left of it, right of it and below it.
std::array<Rect, 4> Surroundings(const Rect& picture, const Rect& region) {
  // The four do not overlap. In an 8x6 picture with the region (2,2)-(6,4) they cover 16, 4, 4 and
  // 16 pixels, which with the region's 8 make 48. A region at the picture's edge leaves some of
  // them empty.
  return {{{picture.left, picture.top, picture.right, region.top},
           {picture.left, region.top, region.left, region.bottom},
           {region.right, region.top, picture.right, region.bottom},
           {picture.left, region.bottom, picture.right, picture.bottom}}};
}

// The bytes of one plane under a rectangle that is not empty. Chroma has a byte for each luma
// column, and half the rows.
struct Window {
  Window(const image_t* image, uint32_t plane, const Rect& rect)
      : stride(image->fmt_desc.planes[plane].stride),
        width(rect.right - rect.left),
        height((rect.bottom - rect.top) >> plane),
        data(bv::Row(image_get_plane_ptr(image, plane), stride, rect.top >> plane) + rect.left) {}

  // `stride` has to stay declared before `data`, whose initialiser reads it.
  uint32_t stride, width, height;
  uint8_t* data;
};

void Copy(const image_t* src, image_t* dst, uint32_t plane, const Rect& rect) {
  // Must precede the windows, whose unsigned sizes would turn a negative extent into a huge one.
  if (rect.Empty()) return;
  const Window from(src, plane, rect), to(dst, plane, rect);
  bv_opt_memcpy_rect(to.data, to.width, to.height, to.stride, from.data, from.stride);
}

void Paint(image_t* image, uint32_t plane, const Rect& rect, uint32_t color) {
  const Window to(image, plane, rect);
  if (plane == kLuma) {
    bv_opt_memset_rect(to.data, to.width, to.height, to.stride, color);
    return;
  }
  // Bits 8 to 15 come first in each chroma pair and bits 16 to 23 second, except in NV21, which
  // stores them the other way round.
  std::array pair = {static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16)};
  if (image->fmt_desc.fmt == IMAGE_FMT_NV21) std::swap(pair[0], pair[1]);
  // The first row is the pattern for the others.
  for (size_t x = 0; x < to.width / 2; ++x) std::copy_n(pair.data(), 2, to.data + 2 * x);
  bv_opt_memcpy_rect(to.data, to.width, to.height, to.stride, to.data, /*src_stride=*/0);
}

// Splits the thickness across the region's edge, with the larger share inside. A width of 5
// becomes 6, of which 2 lie outside and 4 inside; a width of 2 lies wholly inside.
void DrawBorder(image_t* image, uint32_t plane, const Rect& picture, const Rect& region,
                const roi_split_params_t& params) {
  const int64_t thickness = EvenUp(params.border_width);
  if (thickness == 0) return;
  // Both shares are even, so that bars cover whole chroma samples.
  const int64_t outside = thickness - EvenUp(thickness / 2);
  const Rect outer = {region.left - outside, region.top - outside, region.right + outside,
                      region.bottom + outside};

  // A bar is clipped along its length, but across it must lie strictly inside the picture.
  for (const int64_t left : {outer.left, outer.right - thickness}) {
    const Rect bar = {left, outer.top, left + thickness, outer.bottom};
    // With a thickness of 4, a region starting at column 2 puts its left bar at 0 to 4, which
    // touches the edge and is dropped; one starting at column 4 gets a bar at 2 to 6.
    if (bar.left > 0 && bar.right < picture.right) {
      // The clipped bar cannot be empty, which `Paint` requires: it spans at least the region's
      // rows, and those lie in the picture.
      Paint(image, plane, bar.Within(picture), params.border_color);
    }
  }
  // These bars cross the upright ones at the corners, harmlessly, since both have one colour.
  for (const int64_t top : {outer.top, outer.bottom - thickness}) {
    const Rect bar = {outer.left, top, outer.right, top + thickness};
    if (bar.top > 0 && bar.bottom < picture.bottom) {
      Paint(image, plane, bar.Within(picture), params.border_color);
    }
  }
}

}  // namespace

int image_roi_split(const image_t* in_roi, const image_t* out_of_roi,
                    const roi_split_params_t* params, image_t* out) {
  BV_LOG_TRACE("%s\n", __func__);
  BV_REQUIRE(in_roi && out_of_roi && params && out, BV_FAILED, "%s: Null args\n", __func__);
  const image_fmt_desc_t& inside = in_roi->fmt_desc;
  const image_fmt_desc_t& outside = out_of_roi->fmt_desc;
  const image_fmt_desc_t& to = out->fmt_desc;
  BV_REQUIRE(bv::HasNvLuma(inside.fmt), BV_FAILED, "%s: Invalid input in ROI image format %ld\n",
             __func__, inside.fmt);
  BV_REQUIRE(bv::HasNvLuma(outside.fmt), BV_FAILED,
             "%s: Invalid input out of ROI image format %ld\n", __func__, outside.fmt);
  BV_REQUIRE(bv::HasNvLuma(to.fmt), BV_FAILED, "%s: Invalid output image format %ld\n", __func__,
             to.fmt);
  // One set of rectangles addresses all three images, so their sizes must be equal.
  for (const image_fmt_desc_t* from : {&inside, &outside}) {
    BV_REQUIRE(from->width == to.width && from->height == to.height, BV_FAILED,
               "%s: Image input in ROI %lux%lu and output %lux%lu mismatch\n", __func__,
               from->width, from->height, to.width, to.height);
  }
  BV_REQUIRE(params->br_x <= to.width, BV_FAILED, "%s: br_x %lu is larger than width %lu\n",
             __func__, params->br_x, to.width);
  BV_REQUIRE(params->br_y <= to.height, BV_FAILED, "%s: br_y %lu is larger than height %lu\n",
             __func__, params->br_y, to.height);
  // The image with the fewest planes decides. If one has luma only, the formats may differ and the
  // output's chroma is left as it was.
  const uint32_t num_planes = std::min({inside.num_planes, outside.num_planes, to.num_planes});
  BV_REQUIRE(num_planes <= kChroma || (inside.fmt == to.fmt && outside.fmt == to.fmt), BV_FAILED,
             "%s: Input and output formats must match when processingthe Chroma plane\n", __func__);

  const Rect picture = {0, 0, to.width, to.height};
  const auto mapped = [](const image_t* image) { return image_get_plane_ptr(image, kLuma); };
  // An empty picture has no bytes to touch, so its planes may be null.
  BV_REQUIRE(picture.Empty() || (mapped(in_roi) && mapped(out_of_roi) && mapped(out)), BV_FAILED,
             "%s: Null args\n", __func__);

  // (3,5)-(7,9) becomes (2,4)-(8,10). Clipping matters where rounding up passes an odd width or
  // height.
  const Rect region = Rect{EvenDown(params->tl_x), EvenDown(params->tl_y), EvenUp(params->br_x),
                           EvenUp(params->br_y)}
                          .Within(picture);
  // With no region there is no border either: the outer picture is copied whole.
  if (region.Empty()) return image_planes_copy_to(&out_of_roi->intf, 0, &out->intf, 0, num_planes);

  for (uint32_t plane = 0; plane < num_planes; ++plane) {
    for (const Rect& rect : Surroundings(picture, region)) Copy(out_of_roi, out, plane, rect);
    Copy(in_roi, out, plane, region);
    DrawBorder(out, plane, picture, region, *params);
  }
  return BV_OK;
}
