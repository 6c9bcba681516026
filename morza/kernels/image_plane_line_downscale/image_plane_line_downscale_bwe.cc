// The vector path: each input row is filtered horizontally into a ring of lines, and each output
// row is filtered vertically out of that ring. All arithmetic stays in 16-bit lanes.
#include <algorithm>
#include <array>
#include <cstring>

#include "morza/kernels/image_plane_line_downscale/band.h"
#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE \
  "morza/kernels/image_plane_line_downscale/image_plane_line_downscale_bwe.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

using line_downscale::Filter;
using line_downscale::kFilters;
using line_downscale::kMaxTaps;

// (a + b) ÷ 2^kShift, rounded, for two halves of a weighted sum. The whole sum of the longest
// filter needs 17 bits, which the average has inside, while a half and the rounding just fit 16.
template <int kShift, class D, class V>
HWY_INLINE V RoundedSum(D d, V a, V b) {
  const V rounding = hn::Set(d, (1 << (kShift - 1)) - 1);
  return hn::ShiftRight<kShift - 1>(hn::AverageRound(hn::Add(a, rounding), b));
}

// Which byte of each pixel holds the samples.
struct Source {
  size_t bpp;
  size_t byte;
};

// A window is taken as groups of `factor` pixels, the last one filled up with weights of 0. The
// same group of consecutive outputs is then a run of consecutive pixels, which one load fetches.
constexpr size_t GroupCount(const Filter& filter) {
  return DivideRoundingUp(filter.taps, filter.factor);
}

#if HWY_TARGET != HWY_SCALAR  // A single lane has no neighbours to combine.

using Bytes = hn::ScalableTag<uint8_t>;
using Words = hn::ScalableTag<uint16_t>;

template <Source kSource>
HWY_INLINE hn::Vec<Bytes> LoadSamples(const uint8_t* pixels) {
  if constexpr (kSource.bpp == 1) {
    return hn::LoadU(Bytes(), pixels);
  } else {
    hn::Vec<Bytes> bytes[2];
    hn::LoadInterleaved2(Bytes(), pixels, bytes[0], bytes[1]);
    return bytes[kSource.byte];
  }
}

// For each group, the weights of the even and of the odd samples in 128 bits of words.
template <int kId>
constexpr auto kLaneWeights = [] {
  constexpr Filter kFilter = kFilters[kId];
  std::array<std::array<uint16_t[8], 2>, GroupCount(kFilter)> weights = {};
  for (size_t group = 0; group < weights.size(); ++group) {
    for (size_t i = 0; i < 16; ++i) {
      weights[group][i % 2][i / 2] = kFilter.weights[group * kFilter.factor + i % kFilter.factor];
    }
  }
  return weights;
}();

// Lane i is what the kRun samples from i × kRun, and their fellows in the later groups, add to
// their window. A run of `factor` samples is a whole window, and comes as the finished output.
template <int kId, Source kSource, size_t kRun>
HWY_INLINE hn::Vec<Words> SumRuns(const uint8_t* pixels) {
  constexpr Filter kFilter = kFilters[kId];
  const Words d;
  auto even = hn::Zero(d), odd = hn::Zero(d);
  if constexpr (kRun == 2) {
    for (size_t group = 0; group < GroupCount(kFilter); ++group) {
      const auto pairs =
          hn::BitCast(d, LoadSamples<kSource>(pixels + group * kFilter.factor * kSource.bpp));
      const auto& weights = kLaneWeights<kId>[group];
      even += hn::And(pairs, hn::Set(d, 0xFF)) * hn::LoadDup128(d, weights[0]);
      odd += hn::ShiftRight<8>(pairs) * hn::LoadDup128(d, weights[1]);
    }
  } else {
    constexpr size_t kHalf = kRun / 2;
    const auto low = SumRuns<kId, kSource, kHalf>(pixels);
    const auto high = SumRuns<kId, kSource, kHalf>(pixels + hn::Lanes(d) * kHalf * kSource.bpp);
    even = hn::ConcatEven(d, high, low);
    odd = hn::ConcatOdd(d, high, low);
  }
  return kRun == kFilter.factor ? RoundedSum<kFilter.shift>(d, even, odd) : even + odd;
}

// A vector of outputs, the first of whose windows starts at `pixels`.
template <int kId, Source kSource>
HWY_INLINE hn::Vec<Bytes> FilterVector(const uint8_t* pixels) {
  constexpr size_t kFactor = kFilters[kId].factor;
  if constexpr (kFactor == 1) {
    return LoadSamples<kSource>(pixels);
  } else {
    const Bytes d;
    const size_t half = hn::Lanes(Words()) * kFactor * kSource.bpp;
    const auto low = hn::BitCast(d, SumRuns<kId, kSource, kFactor>(pixels));
    const auto high = hn::BitCast(d, SumRuns<kId, kSource, kFactor>(pixels + half));
    return hn::ConcatEven(d, high, low);
  }
}

#endif

// Output `j` alone, whose window may hang over either end of the row.
template <int kId, Source kSource>
uint8_t FilterSample(const uint8_t* row, int64_t width, size_t j) {
  static constexpr Filter kFilter = kFilters[kId];
  uint32_t sum = 0;
  for (uint32_t tap = 0; tap < kFilter.taps; ++tap) {
    const size_t x = std::clamp<int64_t>(kFilter.WindowStart(j) + tap, 0, width - 1);
    sum += kFilter.weights[tap] * row[x * kSource.bpp + kSource.byte];
  }
  return (sum + (1 << kFilter.shift) / 2) >> kFilter.shift;
}

template <int kId, Source kSource>
void FilterRow(const uint8_t* row, uint32_t width, uint8_t* line) {
  static constexpr Filter kFilter = kFilters[kId];
  size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
  // Vectors serve the outputs whose groups lie wholly inside the row, where those fill one.
  constexpr size_t kFirst = kFilter.WindowStart(0) < 0 ? 1 : 0;
  constexpr size_t kReach = kFilter.WindowStart(kFirst + GroupCount(kFilter));
  const size_t inner = width < kReach ? 0 : (width - kReach) / kFilter.factor + 1;
  const size_t lanes = hn::Lanes(Bytes());
  if (inner >= lanes) {
    line[0] = FilterSample<kId, kSource>(row, width, 0);
    for (size_t x = 0; x < inner; x += lanes) {
      j = kFirst + HWY_MIN(x, inner - lanes);
      const uint8_t* pixels = row + kFilter.WindowStart(j) * kSource.bpp;
      hn::StoreU(FilterVector<kId, kSource>(pixels), Bytes(), line + j);
    }
    j += lanes;
  }
#endif
  for (; j < kFilter.OutputSize(width); ++j) line[j] = FilterSample<kId, kSource>(row, width, j);
}

using Window = std::array<uint8_t*, kMaxTaps>;

template <int kId>
void FilterColumns(const Window& window, uint32_t width, uint8_t* out) {
  static constexpr Filter kFilter = kFilters[kId];
  if constexpr (kFilter.taps == 1) {
    std::memcpy(out, window[0], width);
  } else {
    // A copy, which the stores cannot alias.
    ForEachVector<uint16_t>(width, [lines = window, out](auto d, size_t x) HWY_ATTR {
      const hn::Rebind<uint8_t, decltype(d)> bytes;
      // The weights are symmetric, so the even and the odd taps each carry half.
      decltype(hn::Zero(d)) halves[2] = {hn::Zero(d), hn::Zero(d)};
      HWY_UNROLL(16)
      for (size_t tap = 0; tap < kFilter.taps; ++tap) {
        halves[tap % 2] += LoadWidened(d, lines[tap] + x) * hn::Set(d, kFilter.weights[tap]);
      }
      const auto result = RoundedSum<kFilter.shift>(d, halves[0], halves[1]);
      hn::StoreU(hn::TruncateTo(bytes, result), bytes, out + x);
    });
  }
}

template <Source kSource>
constexpr std::array kRowFilters = {FilterRow<0, kSource>, FilterRow<1, kSource>,
                                    FilterRow<2, kSource>, FilterRow<3, kSource>};
constexpr std::array kColumnFilters = {FilterColumns<0>, FilterColumns<1>, FilterColumns<2>,
                                       FilterColumns<3>};

auto resolve_horizontal_downscaler(const line_downscale_ctx_t& ctx, uint32_t component) {
  if (ctx.params->in_desc.bpp.num == 1) return kRowFilters<Source{1, 0}>[ctx.h_id];
  // The high byte of a 10-bit sample lies where a second component would.
  const bool second = component == 1 || ctx.params->downshift_in;
  return (second ? kRowFilters<Source{2, 1}> : kRowFilters<Source{2, 0}>)[ctx.h_id];
}

void LineDownscaler(const line_downscale_ctx_t& ctx, uint8_t* scratch, RowRange rows) {
  const auto& [in, in_layout, out, out_layout, downshift_in] = *ctx.params;
  const Filter& vertical = kFilters[ctx.v_id];

  // Each component's lines, oldest first.
  Window windows[line_downscale::kMaxComponents];
  for (uint32_t c = 0; c < ctx.components_per_pix; ++c) {
    for (uint32_t tap = 0; tap < vertical.taps; ++tap) {
      windows[c][tap] = Row(scratch, RoundUp(out.width, kVectorBytes), c * vertical.taps + tap);
    }
  }

  for (uint32_t y = rows.begin; y < rows.end; ++y) {
    // All but the first window keep the lines that they share with the one before.
    const uint32_t kept = y == rows.begin ? 0 : vertical.taps - vertical.factor;
    for (uint32_t c = 0; c < ctx.components_per_pix; ++c) {
      Window& window = windows[c];
      std::rotate(window.begin(), window.begin() + vertical.factor, window.begin() + vertical.taps);
      for (uint32_t tap = kept; tap < vertical.taps; ++tap) {
        const int64_t in_y = std::clamp<int64_t>(vertical.WindowStart(y) + tap, 0, in.height - 1);
        resolve_horizontal_downscaler(ctx, c)(Row(in_layout.planes[0], in.stride, in_y), in.width,
                                              window[tap]);
      }
      kColumnFilters[ctx.v_id](window, out.width, Row(out_layout.planes[c], out.stride, y));
    }
  }
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {

HWY_EXPORT(LineDownscaler);

void line_downscale::VectorBand(const line_downscale_ctx_t& ctx, uint8_t* scratch, RowRange rows) {
  HWY_DYNAMIC_DISPATCH(LineDownscaler)(ctx, scratch, rows);
}

}  // namespace bv

#endif  // HWY_ONCE
