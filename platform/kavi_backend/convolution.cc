// The convolution, tile by tile, so that all that lies between input and output stays in the
// first-level cache. Neighbouring samples travel in pairs, as do their weights: one multiply-add
// of 16-bit lanes then covers two taps.
#include <algorithm>
#include <utility>

#include "morza/runtime/integer.h"
#include "platform/kavi_backend/operations.h"
#include "platform/kavi_backend/worker_pool.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/kavi_backend/convolution.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace kavi::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using bv::HWY_NAMESPACE::ForEachVector;
using bv::HWY_NAMESPACE::JoinRows;
using bv::HWY_NAMESPACE::StoreClipped;

// In output positions. Tiles are computed in whole vectors, so the width is a multiple of them all.
constexpr int kTileWidth = 256;
constexpr int kTileHeight = 16;

constexpr int kMaxStride = 2;
constexpr int kMaxSize = Convolution::kMaxSize;
constexpr int kPairsPerRow = kMaxSize / 2;
constexpr int kMaxLines = (kTileHeight - 1) * kMaxStride + kMaxSize;

// Two 16-bit values, the left one in the low half.
using Pair = int32_t;
constexpr int kMaxLanes = 16;
using PairTag = hn::CappedTag<Pair, kMaxLanes>;
using Pairs = hn::Vec<PairTag>;

// Pair i starts at the left edge of the window of the tile's position i. One more vector holds the
// rest of the last window.
constexpr int kLinePairs = kTileWidth + kMaxLanes;
using Line = Pair[kLinePairs];

using Channel = uint8_t[kTileWidth];

// The weights in the order of their use.
struct PairedWeights {
  Pair pairs[kMaxSize][kPairsPerRow][Convolution::kMaxDepth];
};

PairedWeights PairUp(const Convolution& convolution) {
  PairedWeights paired = {};
  for (uint32_t c = 0; c < convolution.depth; ++c) {
    for (uint32_t i = 0; i < convolution.size; ++i) {
      for (uint32_t j = 0; j < convolution.size; ++j) {
        const uint32_t bits = static_cast<uint16_t>(convolution.weights[c][i][j]);
        paired.pairs[i][j / 2][c] |= bits << j % 2 * 16;
      }
    }
  }
  return paired;
}

// The first channel of `count` positions of a row from `left` on. Those outside repeat the edge.
void GatherSamples(const uint8_t* row, int width, int left, int count, uint8_t* samples) {
  const int before = std::max(-left, 0);
  const int inside = std::min(count, width - left) - before;
  const uint8_t* from = row + (left + before) * kInputDepth;
  uint8_t* to = samples + before;
  ForEachVector<uint8_t>(inside, [&](auto d, size_t x) HWY_ATTR {
    hn::Vec<decltype(d)> first, second, third;
    hn::LoadInterleaved3(d, from + x * kInputDepth, first, second, third);
    hn::StoreU(first, d, to + x);
  });
  std::fill_n(samples, before, row[0]);
  std::fill(to + inside, samples + count, row[(width - 1) * kInputDepth]);
}

// Pair i is samples[i × stride] and the next.
void PairSamples(const uint8_t* samples, int stride, int count, Pair* pairs) {
  const PairTag d;
  const hn::Rebind<uint8_t, PairTag> bytes;
  for (int x = 0; x < count; x += hn::Lanes(d)) {
    hn::Vec<decltype(bytes)> left, right;
    if (stride == 1) {
      left = hn::LoadU(bytes, samples + x);
      right = hn::LoadU(bytes, samples + x + 1);
    } else {
      hn::LoadInterleaved2(bytes, samples + 2 * x, left, right);
    }
    hn::StoreU(hn::Or(hn::PromoteTo(d, left), hn::ShiftLeft<16>(hn::PromoteTo(d, right))), d,
               pairs + x);
  }
}

HWY_INLINE Pairs DotPairs(Pairs a, Pairs b) {
  const PairTag d;
#if HWY_TARGET == HWY_SCALAR  // Its one lane cannot be split.
  const Pair x = hn::GetLane(a);
  const Pair y = hn::GetLane(b);
  return hn::Set(d, static_cast<int16_t>(x) * static_cast<int16_t>(y) + (x >> 16) * (y >> 16));
#else
  const hn::Repartition<int16_t, PairTag> halves;
  Pairs rest = hn::Zero(d);
  const Pairs part = hn::ReorderWidenMulAccumulate(d, hn::BitCast(halves, a),
                                                   hn::BitCast(halves, b), hn::Zero(d), rest);
  return hn::RearrangeToOddPlusEven(part, rest);
#endif
}

// One vector of positions from `x` on. Each channel's sum is a parameter, and so a register.
template <class... Sums>
HWY_INLINE void Accumulate(const Convolution& convolution, const PairedWeights& weights,
                           const Line* lines, int x, Channel* channels, Sums... sums) {
  const PairTag d;
  const int pair_step = 2 / convolution.stride;
  for (uint32_t i = 0; i < convolution.size; ++i) {
    for (int j = 0; j < kPairsPerRow; ++j) {
      const Pairs samples = hn::LoadU(d, lines[i] + x + j * pair_step);
      const Pair* weight = weights.pairs[i][j];
      ((sums = hn::Add(sums, DotPairs(samples, hn::Set(d, *weight++)))), ...);
    }
  }
  (StoreClipped(hn::ShiftRight<Convolution::kShift>(sums), *channels++ + x), ...);
}

void Interleave(const Channel (&channels)[4], int count, uint8_t* out) {
  const uint8_t* rows[] = {channels[0], channels[1], channels[2], channels[3]};
  JoinRows<uint8_t, 4>(rows, count, out);
}

void Interleave(const Channel (&channels)[9], int count, uint8_t* out) {
  HWY_ALIGN uint8_t thirds[3][3 * kTileWidth];
  for (int i = 0; i < 3; ++i) {
    const uint8_t* rows[] = {channels[i], channels[i + 3], channels[i + 6]};
    JoinRows<uint8_t, 3>(rows, count, thirds[i]);
  }
  const uint8_t* rows[] = {thirds[0], thirds[1], thirds[2]};
  JoinRows<uint8_t, 3>(rows, 3 * count, out);
}

// One row of a tile, from the lines that its windows cover.
template <size_t... kChannel>
void ConvolveRow(std::index_sequence<kChannel...>, const Convolution& convolution,
                 const PairedWeights& weights, const Line* lines, int width, uint8_t* out) {
  const PairTag d;
  HWY_ALIGN Channel channels[sizeof...(kChannel)];
  for (int x = 0; x < width; x += hn::Lanes(d)) {
    Accumulate(convolution, weights, lines, x, channels, hn::Set(d, convolution.bias[kChannel])...);
  }
  Interleave(channels, width, out);
}

// `count` lines for a tile of `width` positions, from input position (left, top) on.
void LoadLines(const Tensor& in, int left, int top, int stride, int width, int count, Line* lines) {
  const int pairs = bv::RoundUp(width, kMaxLanes) + kMaxLanes;
  HWY_ALIGN uint8_t samples[kLinePairs * kMaxStride + 1] = {};
  for (int i = 0; i < count; ++i) {
    const size_t y = std::clamp<int>(top + i, 0, in.shape.height - 1);
    GatherSamples(in.data + y * in.shape.width * kInputDepth, in.shape.width, left,
                  pairs * stride + 1, samples);
    PairSamples(samples, stride, pairs, lines[i]);
  }
}

// The tiles whose first row is `top`.
void ConvolveBand(const Convolution& convolution, const PairedWeights& weights, const Tensor& in,
                  const Tensor& out, int top) {
  const int stride = convolution.stride;
  const int margin = convolution.Margin();
  const int height = std::min<int>(kTileHeight, out.shape.height - top);
  HWY_ALIGN Line lines[kMaxLines];
  for (int left = 0; left < static_cast<int>(out.shape.width); left += kTileWidth) {
    const int width = std::min<int>(kTileWidth, out.shape.width - left);
    LoadLines(in, left * stride - margin, top * stride - margin, stride, width,
              height * stride + 2 * margin, lines);
    for (int y = 0; y < height; ++y) {
      const Line* window = lines + y * stride;
      uint8_t* to = out.data + ((top + y) * size_t{out.shape.width} + left) * out.shape.depth;
      if (convolution.depth == 4) {
        ConvolveRow(std::make_index_sequence<4>(), convolution, weights, window, width, to);
      } else {
        ConvolveRow(std::make_index_sequence<9>(), convolution, weights, window, width, to);
      }
    }
  }
}

void Convolve(const Convolution& convolution, const Tensor& in, const Tensor& out) {
  const PairedWeights weights = PairUp(convolution);
  ParallelFor(bv::DivideRoundingUp(out.shape.height, kTileHeight), [&](uint32_t band) HWY_ATTR {
    ConvolveBand(convolution, weights, in, out, band * kTileHeight);
  });
}

}  // namespace
}  // namespace kavi::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kavi {

HWY_EXPORT(Convolve);

bool IsValid(const Convolution& convolution) {
  const auto& [size, stride, depth, bias, weights] = convolution;
  return (stride == 1 || stride == 2) && size >= stride && size <= Convolution::kMaxSize &&
         (size - stride) % 2 == 0 && (depth == 4 || depth == 9) &&
         std::all_of(bias, bias + depth, [](int32_t value) {
           return value >= -Convolution::kMaxBias && value <= Convolution::kMaxBias;
         });
}

bool Run(const Convolution& convolution, const Tensor& in, const Tensor& out) {
  const uint32_t stride = convolution.stride;
  if (out.shape != Shape{in.shape.height / stride, in.shape.width / stride, convolution.depth}) {
    return false;
  }
  HWY_DYNAMIC_DISPATCH(Convolve)(convolution, in, out);
  return true;
}

}  // namespace kavi
#endif
