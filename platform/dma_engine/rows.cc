/*
 * Converts single rows between linear samples and their stored form, with the vector code compiled
 * once for each SIMD target that Highway enables. CodecFor dispatches to the best target for the
 * running processor, whose TargetCodecFor returns a matching pair of row functions. Ten-bit
 * samples are worked on in 16-bit lanes with the value in the top bits, and linear bytes are
 * widened to that form first. The vector loops have no tail handling, so they rely on the sample
 * counts that RowFunction requires.
 */
#include "platform/dma_engine/rows.h"

#include <cstring>

#include "morza/runtime/integer.h"

#undef HWY_TARGET_INCLUDE
// Highway includes this path again for each target, so it must keep naming the file that holds
// this code.
#define HWY_TARGET_INCLUDE "platform/dma_engine/rows.cc"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace standin::dma::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// At most 16 lanes, so that every row is a whole number of steps.
using Words = hn::CappedTag<uint16_t, 16>;
using Bytes = hn::Rebind<uint8_t, Words>;
using WordVector = hn::Vec<Words>;

HWY_INLINE const uint16_t* AsWords(const uint8_t* row) {
  return reinterpret_cast<const uint16_t*>(row);
}

HWY_INLINE uint16_t* AsWords(uint8_t* row) { return reinterpret_cast<uint16_t*>(row); }

HWY_INLINE WordVector Widen(hn::Vec<Bytes> v) {
  return hn::ShiftLeft<8>(hn::PromoteTo(Words(), v));
}

HWY_INLINE hn::Vec<Bytes> Narrow(WordVector v) {
  // Highway demotes to bytes from signed lanes, with saturation. After the shift no value exceeds
  // 255, so the cast cannot turn one negative and nothing saturates. The low bits are dropped
  // without rounding: 0xABC0 becomes 0xAB.
  return hn::DemoteTo(Bytes(), hn::BitCast(hn::RebindToSigned<Words>(), hn::ShiftRight<8>(v)));
}

template <size_t kSampleBytes>
void CopyRow(const uint8_t* from, uint8_t* to, size_t samples) {
  std::memcpy(to, from, samples * kSampleBytes);
}

void StreamRow(const uint8_t* from, uint8_t* to, size_t samples) {
  const hn::CappedTag<uint8_t, 32> d;
  // Streaming needs an aligned destination, and a caller's stride may align some rows and not
  // others, so each row is checked and falls back to a plain copy.
  if (!bv::IsAligned(to, hn::Lanes(d))) return CopyRow<1>(from, to, samples);
  for (size_t x = 0; x < samples; x += hn::Lanes(d)) hn::Stream(hn::LoadU(d, from + x), d, to + x);
}

void WidenRow(const uint8_t* from, uint8_t* to, size_t samples) {
  for (size_t x = 0; x < samples; x += hn::Lanes(Words())) {
    hn::StoreU(Widen(hn::LoadU(Bytes(), from + x)), Words(), AsWords(to) + x);
  }
}

void NarrowRow(const uint8_t* from, uint8_t* to, size_t samples) {
  for (size_t x = 0; x < samples; x += hn::Lanes(Words())) {
    hn::StoreU(Narrow(hn::LoadU(Words(), AsWords(from) + x)), Bytes(), to + x);
  }
}

// A packed group is handled as its two 16-bit halves, which the middle sample straddles.
template <size_t kSampleBytes>
void PackRow(const uint8_t* from, uint8_t* to, size_t samples) {
  const Words d;
  // Counts groups of three samples, one per lane: 48 samples are 16 groups, which take one step
  // with 16 lanes or two with 8.
  for (size_t group = 0; group < samples / 3; group += hn::Lanes(d)) {
    WordVector a, b, c;
    if constexpr (kSampleBytes == 1) {
      hn::Vec<Bytes> a8, b8, c8;
      hn::LoadInterleaved3(Bytes(), from + 3 * group, a8, b8, c8);
      a = Widen(a8), b = Widen(b8), c = Widen(c8);
    } else {
      hn::LoadInterleaved3(d, AsWords(from) + 3 * group, a, b, c);
    }
    // The right shift by 6 brings each ten-bit value down to the bottom of its lane. Values 1,
    // 1023 and 2 give low = 0x0001 | 0xFC00 = 0xFC01, which keeps the low six bits of the middle
    // one, and high = 0x000F | 0x0020 = 0x002F, with its other four.
    const auto low = hn::Or(hn::ShiftRight<6>(a), hn::ShiftLeft<10>(hn::ShiftRight<6>(b)));
    const auto high = hn::Or(hn::ShiftRight<12>(b), hn::ShiftLeft<4>(hn::ShiftRight<6>(c)));
    hn::StoreInterleaved2(low, high, d, AsWords(to) + 2 * group);
  }
}

template <size_t kSampleBytes>
void UnpackRow(const uint8_t* from, uint8_t* to, size_t samples) {
  const Words d;
  for (size_t group = 0; group < samples / 3; group += hn::Lanes(d)) {
    WordVector low, high;
    hn::LoadInterleaved2(d, AsWords(from) + 2 * group, low, high);
    // Reverses PackRow, leaving each value at the top of its lane. From 0xFC01 and 0x002F, a is
    // 0x0040, b is 0x0FC0 | 0xF000 = 0xFFC0 and c is 0x0080: the values 1, 1023 and 2 shifted left
    // by 6. The two spare top bits of `high` are shifted out.
    const auto a = hn::ShiftLeft<6>(low);
    const auto b = hn::Or(hn::ShiftLeft<6>(hn::ShiftRight<10>(low)), hn::ShiftLeft<12>(high));
    const auto c = hn::ShiftLeft<6>(hn::ShiftRight<4>(high));
    if constexpr (kSampleBytes == 1) {
      hn::StoreInterleaved3(Narrow(a), Narrow(b), Narrow(c), Bytes(), to + 3 * group);
    } else {
      hn::StoreInterleaved3(a, b, c, d, AsWords(to) + 3 * group);
    }
  }
}

RowCodec TargetCodecFor(Storage storage, size_t sample_bytes, bool past_cache) {
  if (storage == Storage::kBytes) {
    return past_cache ? RowCodec{StreamRow, StreamRow} : RowCodec{CopyRow<1>, CopyRow<1>};
  }
  if (storage == Storage::kWords) {
    return sample_bytes == 1 ? RowCodec{WidenRow, NarrowRow} : RowCodec{CopyRow<2>, CopyRow<2>};
  }
  return sample_bytes == 1 ? RowCodec{PackRow<1>, UnpackRow<1>}
                           : RowCodec{PackRow<2>, UnpackRow<2>};
}

}  // namespace standin::dma::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace standin::dma {

HWY_EXPORT(TargetCodecFor);

RowCodec CodecFor(Storage storage, size_t sample_bytes, bool past_cache) {
  // The returned pointers already belong to the chosen target, so dispatch costs one call per
  // codec and none per row.
  return HWY_DYNAMIC_DISPATCH(TargetCodecFor)(storage, sample_bytes, past_cache);
}

}  // namespace standin::dma
#endif
