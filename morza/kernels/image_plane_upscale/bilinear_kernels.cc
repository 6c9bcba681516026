// With weights that add up to 2 or 3, every horizontal sum is (num - 1) × near + far for two input
// samples, which are the same one where output and input columns coincide. So all factors and
// layouts share one kernel, and differ in the byte shuffles that fetch `near` and `far`.
#include "morza/kernels/image_plane_upscale/bilinear_kernels.h"

#include <algorithm>
#include <array>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/kernels/image_plane_upscale/bilinear_kernels.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

using bilinear::Factor;
using bilinear::kChunkBytes;
using bilinear::RowKernels;

// The shuffles are worked out at compile time, so vectors have a fixed size.
constexpr size_t kLanes = HWY_HAVE_SCALABLE ? 8 : HWY_MIN(HWY_LANES(uint16_t), 32);
constexpr size_t kBytes = kLanes * sizeof(uint16_t);
constexpr hn::FixedTag<uint16_t, kLanes> d16;
using Vec16 = hn::Vec<decltype(d16)>;

// A byte shuffle stays within a block of a vector; only whole words cross between blocks.
constexpr size_t kBlockBytes = 16;
constexpr size_t kWordBytes = 4;
constexpr uint8_t kZeroByte = 0x80;  // As a shuffle index.

using Shuffle = std::array<uint8_t, kBytes>;

// Where the samples for one output vector come from. One load, with its words rearranged, gives
// each block a window on the input, from which the shuffles pick. Sums have 16 bits, so an 8-bit
// output vector takes two parts, its even and its odd bytes, which a shift later merges.
struct alignas(kBytes) Taps {
  Shuffle near[2];
  Shuffle far[2];
  std::array<int32_t, DivideRoundingUp(kBytes, kWordBytes)> words;
  size_t load_offset;
};

// For the output vector that starts `start` bytes into a row.
constexpr Taps MakeTaps(size_t start, size_t sample_bytes, size_t pixel_bytes, Factor factor) {
  const auto left_pixel = [&](size_t byte) { return byte / pixel_bytes * factor.den / factor.num; };
  Taps taps = {};
  taps.load_offset = left_pixel(start) * pixel_bytes;
  for (Shuffle& shuffle : taps.near) shuffle.fill(kZeroByte);
  for (Shuffle& shuffle : taps.far) shuffle.fill(kZeroByte);

  for (size_t i = 0; i < kBytes; ++i) {
    const size_t in_block = i % kBlockBytes;
    const size_t first_word =
        (left_pixel(start + i - in_block) * pixel_bytes - taps.load_offset) / kWordBytes;
    const size_t window = taps.load_offset + first_word * kWordBytes;
    taps.words[i / kWordBytes] = first_word + in_block / kWordBytes;

    const size_t byte = start + i;
    const size_t phase = byte / pixel_bytes * factor.den % factor.num;
    const size_t left = left_pixel(byte) * pixel_bytes + byte % pixel_bytes - window;
    const size_t right = phase == 0 ? left : left + pixel_bytes;
    const bool right_is_nearer = 2 * phase > factor.num;
    const size_t part = sample_bytes == 1 ? i % 2 : 0;
    taps.near[part][i - part] = right_is_nearer ? right : left;
    taps.far[part][i - part] = right_is_nearer ? left : right;
  }
  return taps;
}

#if HWY_TARGET == HWY_SCALAR
// A single lane holds no window, so it picks from memory.
using Windows = const uint8_t*;

HWY_INLINE Windows LoadWindows(const uint8_t* row, const Taps& taps) {
  return row + taps.load_offset;
}

HWY_INLINE Vec16 Pick(Windows window, const Shuffle& shuffle) {
  return hn::Set(d16, window[shuffle[0]] | (shuffle[1] == kZeroByte ? 0 : window[shuffle[1]] << 8));
}
#else
constexpr hn::Repartition<uint8_t, decltype(d16)> d8;
using Windows = hn::Vec<decltype(d8)>;

HWY_INLINE Windows LoadWindows(const uint8_t* row, const Taps& taps) {
  const Windows bytes = hn::LoadU(d8, row + taps.load_offset);
  if constexpr (kBytes == kBlockBytes) return bytes;
  const hn::Repartition<uint32_t, decltype(d16)> d32;
  const auto words = hn::SetTableIndices(d32, taps.words.data());
  return hn::BitCast(d8, hn::TableLookupLanes(hn::BitCast(d32, bytes), words));
}

HWY_INLINE Vec16 Pick(Windows windows, const Shuffle& shuffle) {
  return hn::BitCast(d16, hn::TableLookupBytesOr0(windows, hn::Load(d8, shuffle.data())));
}
#endif

// For a plane whose pixels are kComponents samples.
template <class Sample, size_t kComponents, uint32_t kNum, uint32_t kDen>
class Resampler {
 public:
  static void Scale(const uint8_t* row, uint16_t* line, size_t chunks) {
    for (size_t x = 0; x < chunks * kChunkBytes; x += kStepBytes) {
      for (const Taps& taps : kTaps) {
        const Windows windows = LoadWindows(row + x, taps);
        for (size_t part = kParts; part-- > 0; line += kLanes) {
          hn::Store(Across(windows, taps, part), d16, line);
        }
      }
    }
  }

  // Resamples the new rows as it goes, so that their arithmetic overlaps the output's stores.
  static void Translate(const uint8_t* next_row, const uint8_t* last_row, uint16_t* line,
                        size_t chunks, uint8_t* out, ptrdiff_t out_stride) {
    for (size_t x = 0; x < chunks * kChunkBytes; x += kStepBytes) {
      HWY_UNROLL(6)
      for (const Taps& taps : kTaps) {
        const Windows next = LoadWindows(next_row + x, taps);
        const Windows last = kDen == 1 ? next : LoadWindows(last_row + x, taps);
        Vec16 row0 = hn::Zero(d16), row1 = row0, row2 = row0;
        for (size_t part = kParts; part-- > 0; line += kLanes) {
          const Vec16 top = hn::Load(d16, line);
          const Vec16 bottom = Across(last, taps, part);
          hn::Store(bottom, d16, line);
          Down(top, Across(next, taps, part), bottom, row0, row1, row2);
        }
        hn::Store(row0, d16, reinterpret_cast<uint16_t*>(out));
        hn::Store(row1, d16, reinterpret_cast<uint16_t*>(out + out_stride));
        if (kNum == 3) hn::Store(row2, d16, reinterpret_cast<uint16_t*>(out + 2 * out_stride));
        out += kBytes;
      }
    }
  }

 private:
  static constexpr bool kTenBit = sizeof(Sample) == 2;
  static constexpr int kUnusedBits = kTenBit ? 6 : 0;
  static constexpr size_t kParts = kTenBit ? 1 : 2;
  static constexpr size_t kPixelBytes = kComponents * sizeof(Sample);

  // The input after which the taps repeat.
  static constexpr size_t kStepBytes = kDen * std::max(kBytes, kPixelBytes);
  static_assert(kChunkBytes % kStepBytes == 0);

  static constexpr auto kTaps = [] {
    std::array<Taps, kStepBytes* kNum / kDen / kBytes> taps = {};
    for (size_t i = 0; i < taps.size(); ++i) {
      taps[i] = MakeTaps(i * kBytes, sizeof(Sample), kPixelBytes, {kNum, kDen});
    }
    return taps;
  }();

  // The horizontal sums of one part.
  static HWY_INLINE Vec16 Across(Windows windows, const Taps& taps, size_t part) {
    const Vec16 near = hn::ShiftRight<kUnusedBits>(Pick(windows, taps.near[part]));
    const Vec16 both = hn::Add(near, hn::ShiftRight<kUnusedBits>(Pick(windows, taps.far[part])));
    return kNum == 2 ? both : hn::Add(both, near);
  }

  // Adds one part to each output row, from the sums of the input rows around them.
  static HWY_INLINE void Down(Vec16 top, Vec16 next, Vec16 last, Vec16& row0, Vec16& row1,
                              Vec16& row2) {
    const Vec16 both = hn::Add(top, next);
    if constexpr (kNum == 2) {
      Append(hn::ShiftRight<1>(top), row0);
      Append(hn::ShiftRight<2>(both), row1);
    } else {
      // 114/1024, which stands for a ninth, as a fraction of 2^16.
      constexpr uint16_t kNinth = 114 * 64;
      const Vec16 second = hn::Add(both, kDen == 1 ? top : next);
      const Vec16 third = hn::Add(kDen == 1 ? both : hn::Add(next, last), next);
      Append(hn::MulHigh(top, hn::Set(d16, 3 * kNinth)), row0);
      Append(hn::MulHigh(second, hn::Set(d16, kNinth)), row1);
      Append(hn::MulHigh(third, hn::Set(d16, kNinth)), row2);
    }
  }

  // Odd bytes come first. Only the inexact ninth of 10-bit sums can exceed the range of a sample.
  static HWY_INLINE void Append(Vec16 values, Vec16& row) {
    if constexpr (kTenBit) {
      row = hn::ShiftLeft<kUnusedBits>(kNum == 2 ? values : hn::Min(values, hn::Set(d16, 1023)));
    } else {
      row = hn::Or(hn::ShiftLeft<8>(row), values);
    }
  }
};

template <class Sample, uint32_t kNum, uint32_t kDen>
RowKernels KernelsOf(bool interleaved) {
  using Single = Resampler<Sample, 1, kNum, kDen>;
  using Paired = Resampler<Sample, 2, kNum, kDen>;
  return {interleaved ? Paired::Scale : Single::Scale,
          interleaved ? Paired::Translate : Single::Translate, JoinRows<Sample, 2>,
          SplitRow<Sample>};
}

RowKernels SelectForTarget(const upscale_pix_layout_t& layout, Factor factor) {
  const bool interleaved = layout.num_planes < layout.components_per_pix;
  if (layout.bitwidth == 10) {
    return factor.num == 2 ? KernelsOf<uint16_t, 2, 1>(interleaved)
                           : KernelsOf<uint16_t, 3, 1>(interleaved);
  }
  if (factor.den == 2) return KernelsOf<uint8_t, 3, 2>(interleaved);
  return factor.num == 2 ? KernelsOf<uint8_t, 2, 1>(interleaved)
                         : KernelsOf<uint8_t, 3, 1>(interleaved);
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {

HWY_EXPORT(SelectForTarget);

bilinear::RowKernels bilinear::SelectRowKernels(const upscale_pix_layout_t& layout, Factor factor) {
  return HWY_DYNAMIC_DISPATCH(SelectForTarget)(layout, factor);
}

}  // namespace bv

#endif  // HWY_ONCE
