/*
 * Smooths and halves a luma plane, one output row at a time. The public entry checks sizes and
 * formats, then GaussianPlane gives GaussianRow an input row and its two neighbours for every
 * output row. GaussianRow is compiled for several instruction sets and picked at run time, while
 * the code under HWY_ONCE is compiled a single time.
 */
#include "morza/kernels/image_ds/image_ds_2x_gaussian.h"

#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
// foreach_target includes this path again for further targets, so it has to stay in step with the
// file's location.
#define HWY_TARGET_INCLUDE "morza/kernels/image_ds/image_ds_2x_gaussian.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

// In each lane, the sum of one pair of neighbouring pixels from `pixels` on.
template <class D>
HWY_INLINE hn::Vec<D> PairSums(D d, const uint8_t* pixels) {
  // A 16-bit lane holds two bytes. The mask keeps the lower one and the shift the upper one, and
  // their sum is at most 510.
  const auto pairs = LoadBytes(d, pixels);
  return hn::Add(hn::And(pairs, hn::Set(d, 0xFF)), hn::ShiftRight<8>(pairs));
}

// Writes `width` pixels, at least one.
HWY_FLATTEN void GaussianRow(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                             uint8_t* out, size_t width) {
  const auto first = [](const uint8_t* row) { return 3 * row[0] + row[1]; };
  // Column 0 has no left neighbour, so its own pixel stands in: 1 + 2 = 3 parts of row[0] and one
  // of row[1].
  out[0] = (first(above) + 2 * first(centre) + first(below)) >> 4;

  // Column 0 is done, hence one pixel fewer. A width of 0 would wrap to a huge count here.
  ForEachVector<uint16_t>(width - 1, [&](auto d, size_t i) HWY_ATTR {
    const size_t x = i + 1;
    // Two pairs that share the middle pixel weigh 1, 2, 1.
    const auto across = [&](const uint8_t* row) HWY_ATTR {
      // Pixels 10, 20, 30 give 30 + 50 = 80, which is 10 + 2 × 20 + 30. The next lane starts two
      // bytes on, where the next output pixel is centred.
      return hn::Add(PairSums(d, row + 2 * x - 1), PairSums(d, row + 2 * x));
    };
    // The weights add up to 16, so the sum peaks at 16 × 255 = 4080 and fits 16 bits.
    const auto sum =
        hn::Add(hn::Add(across(above), across(below)), hn::ShiftLeft<1>(across(centre)));
    StoreClipped(hn::ShiftRight<4>(sum), out + x);
  });
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {
namespace {

HWY_EXPORT(GaussianRow);

void GaussianPlane(const image_plane_desc_t& in_desc, const uint8_t* in, uint32_t out_stride,
                   uint8_t* out) {
  for (uint32_t y = 0; y < in_desc.height / 2; ++y) {
    // The row below exists even for the last y, because the height is even: with 6 rows, y = 2
    // reads rows 3, 4 and 5.
    const uint8_t* centre = Row(in, in_desc.stride, 2 * y);
    HWY_DYNAMIC_DISPATCH(GaussianRow)
    (y == 0 ? centre : centre - in_desc.stride, centre, centre + in_desc.stride,
     Row(out, out_stride, y), in_desc.width / 2);
  }
}

}  // namespace
}  // namespace bv

int image_nv12_y_ds_2x_gaussian(const image_t* in, image_t* out) {
  BV_LOG_TRACE("%s\n", __func__);
  const image_fmt_desc_t& from = in->fmt_desc;
  const image_fmt_desc_t& to = out->fmt_desc;
  // Doubling in 64 bits keeps 2^31 from wrapping to 0. The test also rules out odd input sizes, on
  // which the right and bottom neighbours depend.
  BV_REQUIRE(from.width == 2 * uint64_t{to.width} && from.height == 2 * uint64_t{to.height},
             BV_FAILED, "%s: Invalid scaling %lux%lu to %lux%lu requested\n", __func__, from.width,
             from.height, to.width, to.height);
  BV_REQUIRE(bv::HasNvLuma(from.fmt), BV_FAILED, "%s: Invalid input image format %ld\n", __func__,
             from.fmt);
  BV_REQUIRE(to.fmt == IMAGE_FMT_NV12_Y || to.fmt == IMAGE_FMT_NV21_Y, BV_FAILED,
             "%s: Invalid output image format %ld\n", __func__, to.fmt);
  // Leaving here lets an empty picture succeed without planes, and keeps a width of 0 from
  // GaussianRow.
  if (to.width == 0 || to.height == 0) return BV_OK;

  const uint8_t* in_luma = image_get_plane_ptr(in, 0);
  uint8_t* out_luma = image_get_plane_ptr(out, 0);
  BV_REQUIRE(in_luma && out_luma, BV_FAILED, "%s: Null args\n", __func__);
  bv::GaussianPlane(from.planes[0], in_luma, to.planes[0].stride, out_luma);
  return BV_OK;
}

#endif  // HWY_ONCE
