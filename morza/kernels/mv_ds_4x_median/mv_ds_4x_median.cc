#include "morza/kernels/mv_ds_4x_median/mv_ds_4x_median.h"

#include <algorithm>

#include "morza/runtime/log.h"
#include "morza/runtime/status.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/kernels/mv_ds_4x_median/mv_ds_4x_median.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

template <class V>
HWY_INLINE void Sort(V& a, V& b) {
  const V lower = hn::Min(a, b);
  b = hn::Max(a, b);
  a = lower;
}

template <class V>
HWY_INLINE void Sort(V& a, V& b, V& c) {
  Sort(a, b), Sort(b, c), Sort(a, b);
}

template <class V>
HWY_INLINE void Sort(V& a, V& b, V& c, V& d) {
  Sort(a, b), Sort(c, d), Sort(a, c), Sort(b, d), Sort(b, c);
}

// With rows and columns sorted, the median of 3 × 3 values is that of the rising diagonal.
template <class V>
HWY_INLINE V MedianOf9(V a0, V a1, V a2, V b0, V b1, V b2, V c0, V c1, V c2) {
  Sort(a0, a1, a2), Sort(b0, b1, b2), Sort(c0, c1, c2);
  Sort(a0, b0, c0), Sort(a1, b1, c1), Sort(a2, b2, c2);
  Sort(c0, b1, a2);
  return b1;
}

// The vectors of as many blocks as a register holds, gathered by their place in the block.
struct Blocks {
  HWY_ALIGN uint16_t at[4][4][hn::MaxLanes(hn::ScalableTag<uint16_t>())];
};

// The 8th smallest of the 16 components at byte `i`. The compiler drops the minima and maxima that
// do not lead to it.
template <class D>
HWY_INLINE hn::Vec<D> MedianOf16(D d, const Blocks& blocks, size_t i) {
  using V = hn::Vec<D>;
  const auto sorted_row = [&](int y, V& v0, V& v1, V& v2, V& v3) HWY_ATTR {
    const auto load = [&](int x) HWY_ATTR {
      return hn::LoadU(d, reinterpret_cast<const int8_t*>(blocks.at[y][x]) + i);
    };
    v0 = load(0), v1 = load(1), v2 = load(2), v3 = load(3);
    Sort(v0, v1, v2, v3);
  };
  V a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, c2, c3, d0, d1, d2, d3;
  sorted_row(0, a0, a1, a2, a3), sorted_row(1, b0, b1, b2, b3);
  sorted_row(2, c0, c1, c2, c3), sorted_row(3, d0, d1, d2, d3);
  Sort(a0, b0, c0, d0), Sort(a1, b1, c1, d1), Sort(a2, b2, c2, d2), Sort(a3, b3, c3, d3);
  // Rows and columns now ascend. So a0, a1 and b0 each have at least 11 values above them, and c2,
  // c3, d2 and d3 at least 8 below. That leaves the 5th smallest of the other nine.
  return MedianOf9(a2, b1, c0, a3, b2, c1, b3, d0, d1);
}

// One output row from the four input rows at `in`, which lie `stride` vectors apart.
HWY_FLATTEN void MedianRow(const mvec_t* in, size_t stride, mvec_t* out, size_t width) {
  ForEachVector<uint16_t>(width, [&](auto d, size_t x) HWY_ATTR {
    Blocks blocks;
    for (size_t y = 0; y < 4; ++y) {
      hn::Vec<decltype(d)> v0, v1, v2, v3;
      LoadInterleaved4At(d, reinterpret_cast<const uint8_t*>(in + y * stride + 4 * x), v0, v1, v2,
                         v3);
      hn::Store(v0, d, blocks.at[y][0]);
      hn::Store(v1, d, blocks.at[y][1]);
      hn::Store(v2, d, blocks.at[y][2]);
      hn::Store(v3, d, blocks.at[y][3]);
    }
    ForEachVector<int8_t>(sizeof(mvec_t) * hn::Lanes(d), [&](auto d8, size_t i) HWY_ATTR {
      hn::StoreU(MedianOf16(d8, blocks, i), d8, reinterpret_cast<int8_t*>(out + x) + i);
    });
  });
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {
namespace {

HWY_EXPORT(MedianRow);

void MedianField(const mv_field_t& in, const mv_field_t& out) {
  for (size_t y = 0; y < out.height; ++y) {
    HWY_DYNAMIC_DISPATCH(MedianRow)
    (in.data + 4 * y * in.stride, in.stride, out.data + y * out.stride, out.width);
  }
}

// The least value that at least half of the components do not exceed. Bisecting the 256 values
// needs no working memory, however long the list.
int8_t LowerMedian(const mvec_t* vectors, int32_t count, int8_t mvec_t::*component) {
  int32_t median = INT8_MIN;
  for (int32_t step = 128; step > 0; step /= 2) {
    const auto below = [&](const mvec_t& vector) { return vector.*component < median + step; };
    if (std::count_if(vectors, vectors + count, below) <= (count - 1) / 2) median += step;
  }
  return static_cast<int8_t>(median);
}

}  // namespace
}  // namespace bv

int mv_ds_4x_median(const mv_field_t* in, mv_field_t* out) {
  BV_LOG_TRACE("%s\n", __func__);
  BV_REQUIRE(in->width == 4 * uint64_t{out->width} && in->height == 4 * uint64_t{out->height},
             BV_FAILED, "%s: Invalid scaling %lux%lu to %lux%lu requested\n", __func__, in->width,
             in->height, out->width, out->height);
  if (out->width > 0) bv::MedianField(*in, *out);
  return BV_OK;
}

mvec_t find_median_mvec(const mvec_t* vectors, int32_t count) {
  if (count <= 0) return {0, 0};
  return {bv::LowerMedian(vectors, count, &mvec_t::x), bv::LowerMedian(vectors, count, &mvec_t::y)};
}

#endif  // HWY_ONCE
