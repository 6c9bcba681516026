#include "morza/super_res/super_res_post_proc_kernels.h"

#include <hwy/cache_control.h>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/super_res/super_res_post_proc_kernels.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/image_plane_d2s/triples-inl.h"
#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::post_proc::HWY_NAMESPACE {
namespace {

using namespace bv::HWY_NAMESPACE;

// Samples are of type T, uint8_t or uint16_t. All arithmetic is in lanes of int16_t.
template <class T>
constexpr int kBitWidth = sizeof(T) == 1 ? 8 : 10;

constexpr int16_t kTenBitMax = 1023;

template <class T, class D>
HWY_INLINE hn::Vec<D> LoadSamples(D d, const uint8_t* row, size_t x) {
  if constexpr (sizeof(T) == 1) {
    return LoadWidened(d, row + x);
  } else {
    const auto samples = LoadBytes(hn::RebindToUnsigned<D>(), row + x * sizeof(T));
    return hn::BitCast(d, hn::ShiftRight<kTenBitShift>(samples));
  }
}

// Saturates the values to the range of codes.
template <class T, class D>
HWY_INLINE void StoreSamples(hn::Vec<D> values, D d, uint8_t* row, size_t x) {
  if constexpr (sizeof(T) == 1) {
    StoreClipped(values, row + x);
  } else {
    const auto codes = hn::Clamp(values, hn::Zero(d), hn::Set(d, kTenBitMax));
    StoreBytes(hn::ShiftLeft<kTenBitShift>(codes), d, row + x * sizeof(T));
  }
}

// The planes outgrow the caches, and too many of their rows are in use at once for the processor to
// foresee. So kernels ask for the rows of their next call, or for this many bytes further along.
constexpr size_t kStreamAhead = 2048;

// Asks for the `bytes` that lie `ahead` of `from`. They may be outside the plane: a prefetch is no
// access, and the address is formed as an integer.
HWY_INLINE void PrefetchAhead(const uint8_t* from, size_t ahead, size_t bytes) {
  constexpr size_t kCacheLineBytes = 64;
  for (size_t i = 0; i < bytes; i += kCacheLineBytes) {
    hwy::Prefetch(reinterpret_cast<const uint8_t*>(AddressOf(from) + ahead + i));
  }
}

// The residual in output codes, which is exact in 16-bit lanes. The base has no fraction, so the
// residual may be floored before it is added, and flooring keeps the order, so before the clip too.
// With the codes of one step split into whole + fraction / 2^16, two multiplies give the floor.
template <class T>
class Residual {
 public:
  explicit Residual(const FixedPoint& fixed)
      : offset_(fixed.offset),
        lowest_(fixed.clip_lo_q24 >> kShift),
        highest_(fixed.clip_hi_q24 >> kShift) {
    const int32_t step_q16 = (fixed.gain_q8 * fixed.scale_q16) << (16 - kShift);
    fraction_ = static_cast<int16_t>(step_q16);
    whole_ = (step_q16 - fraction_) >> 16;
    max_steps_ = INT16_MAX / (whole_ + 1);
  }

  template <class D>
  HWY_INLINE hn::Vec<D> operator()(D d, hn::Vec<D> elements) const {
    auto steps = hn::Add(elements, hn::Set(d, offset_));
    // Only 10-bit codes can overflow a lane, and only far beyond the clip.
    if constexpr (sizeof(T) == 2) {
      steps = hn::Clamp(steps, hn::Set(d, -max_steps_), hn::Set(d, max_steps_));
    }
    const auto codes =
        hn::Add(hn::Mul(steps, hn::Set(d, whole_)), hn::MulHigh(steps, hn::Set(d, fraction_)));
    return hn::Clamp(codes, hn::Set(d, lowest_), hn::Set(d, highest_));
  }

 private:
  static constexpr int kShift = kResidualBits - kBitWidth<T>;

  int16_t offset_, lowest_, highest_, fraction_, whole_, max_steps_;
};

// Finishes `width` samples of one line from network elements that are already in its order.
template <class T>
HWY_INLINE void AddResidual(const Residual<T>& residual, const uint8_t* elements,
                            const uint8_t* bilinear, size_t width, uint8_t* line) {
  ForEachVector<int16_t>(width, [&](auto d, size_t x) HWY_ATTR {
    const auto codes = residual(d, LoadWidened(d, elements + x));
    StoreSamples<T>(hn::Add(LoadSamples<T>(d, bilinear, x), codes), d, line, x);
  });
}

template <class T, int kFactor>
HWY_FLATTEN void post_proc_row(const uint8_t* nn, const uint8_t* bilinear,
                               const post_proc_kernel_params_t& params, Lines lines) {
  const Residual<T> residual(params.fixed);
  if constexpr (kFactor == 1) {
    AddResidual(residual, nn, bilinear, params.out_width, lines[0]);
  } else {
    const ptrdiff_t stride = params.bilinear_stride;
    const size_t pixels = params.out_width / kFactor;
    ForEachVector<uint8_t>(pixels, [&](auto d, size_t x) HWY_ATTR {
      const size_t width = kFactor * hn::Lanes(d), at = kFactor * x * sizeof(T);
      const uint8_t* elements = nn + kFactor * kFactor * x;
      PrefetchAhead(elements, kStreamAhead, kFactor * width);
      // The elements in the order of the output, and a vector more for DealTriples' filler.
      HWY_ALIGN uint8_t tile[kFactor][(kFactor + 1) * hn::MaxLanes(hn::ScalableTag<uint8_t>())];
      if constexpr (kFactor == 2) {
        SplitRow<uint16_t>(elements, hn::Lanes(d), tile[0], tile[1]);
      } else {
        DealTriples<1>(elements, hn::Lanes(d), pixels - x - hn::Lanes(d),
                       reinterpret_cast<uint8_t*>(tile), sizeof(tile[0]));
      }
      for (int sy = 0; sy < kFactor; ++sy) {
        const uint8_t* base = Row(bilinear, stride, sy) + at;
        PrefetchAhead(base, kFactor * stride, width * sizeof(T));
        PrefetchAhead(lines[sy] + at, kStreamAhead, width * sizeof(T));
        AddResidual(residual, tile[sy], base, width, lines[sy] + at);
      }
    });
  }
}

// A multiply by 114/1024 stands for a division by 9.
template <int kSize, class D>
HWY_INLINE hn::Vec<D> BoxMean(D d, hn::Vec<D> sum) {
  return kSize == 2 ? hn::ShiftRight<2>(sum) : hn::MulHigh(sum, hn::Set(d, 114 << 6));
}

// A box starts one line above and one column left of its sample. All lines are written together,
// so that neighbours share their horizontal sums.
template <class T, int kSize>
HWY_FLATTEN void post_proc_out_box(const line_view_t& ring, int32_t count,
                                   const post_proc_kernel_params_t& params, uint8_t* out) {
  const ptrdiff_t stride = params.out_stride;
  const uint8_t* lines[2 * kSize - 1];
  for (int i = 0; i < 2 * kSize - 1; ++i) lines[i] = ring.Line(ring.cur - 1 + i);

  const auto smooth = [&](auto d, size_t left, size_t x, size_t right) HWY_ATTR {
    const auto across = [&](const uint8_t* line) HWY_ATTR {
      const auto pair = hn::Add(LoadSamples<T>(d, line, left), LoadSamples<T>(d, line, x));
      return kSize == 2 ? pair : hn::Add(pair, LoadSamples<T>(d, line, right));
    };
    auto previous = across(lines[kSize - 2]);
    auto above = kSize == 2 ? previous : hn::Add(across(lines[0]), previous);
    for (int i = 0; i < kSize && i < count; ++i) {
      const auto lowest = across(lines[i + kSize - 1]);
      uint8_t* row = Row(out, stride, i);
      PrefetchAhead(row + x * sizeof(T), kSize * stride, sizeof(T));
      StoreSamples<T>(BoxMean<kSize>(d, hn::Add(above, lowest)), d, row, x);
      above = kSize == 2 ? lowest : hn::Add(previous, lowest);
      previous = lowest;
    }
  };

  // The outer columns repeat. There are at least two, since the width is a multiple of the factor.
  const size_t last = params.out_width - 1;
  const hn::CappedTag<int16_t, 1> single;
  smooth(single, 0, 0, 1);
  ForEachVector<int16_t>(last - 1, [&](auto d, size_t x) HWY_ATTR { smooth(d, x, x + 1, x + 2); });
  smooth(single, last - 1, last, last);
}

template <class T>
constexpr Kernels kKernels[] = {{post_proc_row<T, 1>, nullptr},
                                {post_proc_row<T, 2>, post_proc_out_box<T, 2>},
                                {post_proc_row<T, 3>, post_proc_out_box<T, 3>}};

Kernels TargetKernels(uint32_t bitwidth, uint32_t r) {
  return bitwidth == 8 ? kKernels<uint8_t>[r - 1] : kKernels<uint16_t>[r - 1];
}

}  // namespace
}  // namespace bv::post_proc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv::post_proc {

HWY_EXPORT(TargetKernels);

Kernels ChooseKernels(uint32_t bitwidth, uint32_t r) {
  return HWY_DYNAMIC_DISPATCH(TargetKernels)(bitwidth, r);
}

}  // namespace bv::post_proc

#endif  // HWY_ONCE
