#include "morza/super_res/super_res_post_proc_kernels.h"

#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/super_res/super_res_post_proc_kernels.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace post_proc::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using bv::HWY_NAMESPACE::ForEachVector;

// Samples are of type T, uint8_t or uint16_t. All arithmetic is in lanes of int16_t.
template <class T>
constexpr int kBitWidth = sizeof(T) == 1 ? 8 : 10;

constexpr int16_t kTenBitMax = 1023;

template <class T, class D>
HWY_INLINE hn::Vec<D> LoadSamples(D d, const uint8_t* row, size_t x) {
  if constexpr (sizeof(T) == 1) {
    return hn::PromoteTo(d, hn::LoadU(hn::Rebind<uint8_t, D>(), row + x));
  } else {
    return hn::LoadU(d, reinterpret_cast<const int16_t*>(row) + x);
  }
}

// Bytes saturate; wider samples are stored as they are.
template <class T, class D>
HWY_INLINE void StoreSamples(hn::Vec<D> samples, D d, uint8_t* row, size_t x) {
  if constexpr (sizeof(T) == 1) {
    const hn::Rebind<uint8_t, D> d8;
    hn::StoreU(hn::DemoteTo(d8, samples), d8, row + x);
  } else {
    hn::StoreU(samples, d, reinterpret_cast<int16_t*>(row) + x);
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
    const auto codes = residual(d, LoadSamples<uint8_t>(d, elements, x));
    const auto base = LoadSamples<T>(d, bilinear, x);
    if constexpr (sizeof(T) == 1) {
      StoreSamples<T>(hn::Add(base, codes), d, line, x);
    } else {
      const auto bits = hn::BitCast(hn::RebindToUnsigned<decltype(d)>(), base);
      const auto sum = hn::Add(hn::BitCast(d, hn::ShiftRight<kTenBitShift>(bits)), codes);
      StoreSamples<T>(hn::Clamp(sum, hn::Zero(d), hn::Set(d, kTenBitMax)), d, line, x);
    }
  });
}

// Network pixels on their way from depth to space: as many as a vector has bytes.
template <int kFactor>
struct Tile {
  HWY_ALIGN uint8_t rows[kFactor][kFactor * hn::MaxLanes(hn::ScalableTag<uint8_t>())];
};

// Pairs of channels go to the two rows in turn.
template <class D>
HWY_INLINE void DepthToSpace(D d, const uint8_t* nn, Tile<2>& tile) {
  ForEachVector<uint16_t>(hn::Lanes(d), [&](auto d16, size_t x) HWY_ATTR {
    hn::Vec<decltype(d16)> upper, lower;
    hn::LoadInterleaved2(d16, reinterpret_cast<const uint16_t*>(nn) + 2 * x, upper, lower);
    hn::StoreU(upper, d16, reinterpret_cast<uint16_t*>(tile.rows[0]) + x);
    hn::StoreU(lower, d16, reinterpret_cast<uint16_t*>(tile.rows[1]) + x);
  });
}

// No lane has three bytes, so the channels are parted by column, then by row, and joined again.
template <class D>
HWY_INLINE void DepthToSpace(D d, const uint8_t* nn, Tile<3>& tile) {
  const size_t lanes = hn::Lanes(d);
  Tile<3> columns;
  for (size_t i = 0; i < 3 * lanes; i += lanes) {
    hn::Vec<D> left, middle, right;
    hn::LoadInterleaved3(d, nn + 3 * i, left, middle, right);
    hn::Store(left, d, columns.rows[0] + i);
    hn::Store(middle, d, columns.rows[1] + i);
    hn::Store(right, d, columns.rows[2] + i);
  }
  hn::Vec<D> c0, c1, c2, c3, c4, c5, c6, c7, c8;
  hn::LoadInterleaved3(d, columns.rows[0], c0, c3, c6);
  hn::LoadInterleaved3(d, columns.rows[1], c1, c4, c7);
  hn::LoadInterleaved3(d, columns.rows[2], c2, c5, c8);
  hn::StoreInterleaved3(c0, c1, c2, d, tile.rows[0]);
  hn::StoreInterleaved3(c3, c4, c5, d, tile.rows[1]);
  hn::StoreInterleaved3(c6, c7, c8, d, tile.rows[2]);
}

template <class T, int kFactor>
void post_proc_row(const uint8_t* nn, const uint8_t* bilinear,
                   const post_proc_kernel_params_t& params, const line_view_t& ring) {
  const Residual<T> residual(params.fixed);
  if constexpr (kFactor == 1) {
    AddResidual(residual, nn, bilinear, params.out_width, ring.Line(ring.cur));
  } else {
    const uint8_t* bases[kFactor];
    uint8_t* lines[kFactor];
    for (int sy = 0; sy < kFactor; ++sy) {
      bases[sy] = bv::Row(bilinear, params.bilinear_stride, sy);
      lines[sy] = ring.Line(ring.cur + sy);
    }
    ForEachVector<uint8_t>(params.out_width / kFactor, [&](auto d, size_t x) HWY_ATTR {
      Tile<kFactor> tile;
      DepthToSpace(d, nn + kFactor * kFactor * x, tile);
      const size_t at = kFactor * x * sizeof(T);
      for (int sy = 0; sy < kFactor; ++sy) {
        AddResidual(residual, tile.rows[sy], bases[sy] + at, kFactor * hn::Lanes(d),
                    lines[sy] + at);
      }
    });
  }
}

template <class T>
void post_proc_out_copy(const line_view_t& ring, int32_t count,
                        const post_proc_kernel_params_t& params, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* line = ring.Line(ring.cur + i);
    uint8_t* row = bv::Row(out, params.out_stride, i);
    if constexpr (sizeof(T) == 1) {
      std::memcpy(row, line, params.out_width);
    } else {
      ForEachVector<int16_t>(params.out_width, [&](auto d, size_t x) HWY_ATTR {
        StoreSamples<T>(hn::ShiftLeft<kTenBitShift>(LoadSamples<T>(d, line, x)), d, row, x);
      });
    }
  }
}

// The output samples for the sums of kSize × kSize boxes.
template <class T, int kSize, class D>
HWY_INLINE hn::Vec<D> BoxMean(D d, hn::Vec<D> sum) {
  // A multiply by 114/1024 stands for a division by 9. It is a little more, hence the minimum.
  const auto mean = kSize == 2 ? hn::ShiftRight<2>(sum) : hn::MulHigh(sum, hn::Set(d, 114 << 6));
  if constexpr (sizeof(T) == 1) return mean;
  return hn::ShiftLeft<kTenBitShift>(hn::Min(mean, hn::Set(d, kTenBitMax)));
}

// A box starts one line above and one column left of its sample. All lines are written together,
// so that neighbours share their horizontal sums.
template <class T, int kSize>
void post_proc_out_box(const line_view_t& ring, int32_t count,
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
      StoreSamples<T>(BoxMean<T, kSize>(d, hn::Add(above, lowest)), d, bv::Row(out, stride, i), x);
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
Kernels KernelsOf(uint32_t r, bool smoothing) {
  const OutputKernel copy = post_proc_out_copy<T>;
  if (r == 1) return {post_proc_row<T, 1>, copy};
  if (r == 2) return {post_proc_row<T, 2>, smoothing ? post_proc_out_box<T, 2> : copy};
  return {post_proc_row<T, 3>, smoothing ? post_proc_out_box<T, 3> : copy};
}

Kernels TargetKernels(uint32_t bitwidth, uint32_t r, bool smoothing) {
  return bitwidth == 8 ? KernelsOf<uint8_t>(r, smoothing) : KernelsOf<uint16_t>(r, smoothing);
}

}  // namespace
}  // namespace post_proc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace post_proc {

HWY_EXPORT(TargetKernels);

Kernels ChooseKernels(const super_res_post_proc_params_t& params, uint32_t r) {
  return HWY_DYNAMIC_DISPATCH(TargetKernels)(params.bitwidth, r, params.smoothing != 0);
}

}  // namespace post_proc
#endif
