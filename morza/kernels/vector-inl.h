// The walk along a row and the loads and stores that kernels share, for each Highway target.
// Include it after hwy/foreach_target.h.
//
// Call through HWY_DYNAMIC_DISPATCH afresh each time. Until the process has chosen a target it
// yields a stub that examines the processor, which a kept pointer would do on every call.

// Toggled rather than guarded, since every target needs its own copy.
#if defined(MORZA_KERNELS_VECTOR_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef MORZA_KERNELS_VECTOR_INL_H_
#undef MORZA_KERNELS_VECTOR_INL_H_
#else
#define MORZA_KERNELS_VECTOR_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Calls `step(d, x)` so that the Lanes(d) elements from each x together cover exactly [0, width):
// whole vectors of T, the last one overlapping, or single lanes for a row shorter than a vector.
// Because of the overlap, a step must not read what an earlier one wrote, nor accumulate.
// A capped `Tag` suits rows that are known to be short.
template <class T, class Tag = hn::ScalableTag<T>, class Step>
HWY_INLINE void ForEachVector(size_t width, Step step) {
  const Tag d;
  const size_t lanes = hn::Lanes(d);
  if (width < lanes) {
    for (size_t x = 0; x < width; ++x) step(hn::CappedTag<T, 1>(), x);
    return;
  }
  const size_t last = width - lanes;
  for (size_t x = 0; x < last + lanes; x += lanes) step(d, HWY_MIN(x, last));
}

// Lanes(d) bytes, each widened to a lane of `d`.
template <class Tag>
HWY_INLINE hn::Vec<Tag> LoadWidened(Tag d, const uint8_t* bytes) {
  return hn::PromoteTo(d, hn::LoadU(hn::Rebind<uint8_t, Tag>(), bytes));
}

// Stores each lane as a byte, clipped to 0 and 255. Lanes count as signed, whatever their type.
template <class Vector>
HWY_INLINE void StoreClipped(Vector lanes, uint8_t* out) {
  const hn::RebindToSigned<hn::DFromV<Vector>> d;
  const hn::Rebind<uint8_t, decltype(d)> bytes;
  auto values = hn::BitCast(d, lanes);
  // On its wide targets, Highway 1.0.3 drops bit 15 of a 32-bit lane instead of saturating.
  if constexpr (sizeof(hn::TFromV<Vector>) == 4) values = hn::Min(values, hn::Set(d, 255));
  hn::StoreU(hn::DemoteTo(bytes, values), bytes, out);
}

// The lanes of `d` from bytes at any address, and back. A byte load or store suits every address,
// and BitCast costs nothing; the one-lane target cannot cast bytes to a wider lane, and copies.
template <class Tag>
HWY_INLINE hn::Vec<Tag> LoadBytes(Tag d, const uint8_t* bytes) {
#if HWY_TARGET == HWY_SCALAR
  hn::TFromD<Tag> lane;
  std::memcpy(&lane, bytes, sizeof(lane));
  return hn::Set(d, lane);
#else
  return hn::BitCast(d, hn::LoadU(hn::Repartition<uint8_t, Tag>(), bytes));
#endif
}

template <class Tag>
HWY_INLINE void StoreBytes(hn::Vec<Tag> lanes, [[maybe_unused]] Tag d, uint8_t* bytes) {
#if HWY_TARGET == HWY_SCALAR
  const hn::TFromD<Tag> lane = hn::GetLane(lanes);
  std::memcpy(bytes, &lane, sizeof(lane));
#else
  const hn::Repartition<uint8_t, Tag> byte_lanes;
  hn::StoreU(hn::BitCast(byte_lanes, lanes), byte_lanes, bytes);
#endif
}

// Room for `kVectors` vectors of `d`, aligned for their lanes. Highway's fallback targets move
// interleaved lanes one at a time through typed pointers, so lanes wider than a byte pass through
// it on their way from or to an address of any alignment.
template <class Tag, size_t kVectors>
struct LaneBlock {
  HWY_ALIGN hn::TFromD<Tag> lanes[kVectors * hn::MaxLanes(Tag())];
};

// Copies the bytes of `kVectors` vectors of `d`. Vectors of bytes, where the target has them, match
// the accesses to the block, so that the compiler keeps the lanes in registers.
template <size_t kVectors, class Tag>
HWY_INLINE void CopyVectors([[maybe_unused]] Tag d, const void* from, void* to) {
#if HWY_TARGET == HWY_SCALAR
  std::memcpy(to, from, kVectors * sizeof(hn::TFromD<Tag>));
#else
  const hn::Repartition<uint8_t, Tag> bytes;
  for (size_t i = 0; i < kVectors; ++i) {
    const size_t at = i * hn::Lanes(bytes);
    hn::StoreU(hn::LoadU(bytes, static_cast<const uint8_t*>(from) + at), bytes,
               static_cast<uint8_t*>(to) + at);
  }
#endif
}

// Loads Lanes(d) pixels of four components from bytes at any address, the k-th into `vk`.
template <class Tag, class Vector = hn::Vec<Tag>>
HWY_INLINE void LoadInterleaved4At(Tag d, const uint8_t* pixels, Vector& v0, Vector& v1, Vector& v2,
                                   Vector& v3) {
  if constexpr (sizeof(hn::TFromD<Tag>) == 1) {
    hn::LoadInterleaved4(d, pixels, v0, v1, v2, v3);
  } else {
    LaneBlock<Tag, 4> block;
    CopyVectors<4>(d, pixels, block.lanes);
    hn::LoadInterleaved4(d, block.lanes, v0, v1, v2, v3);
  }
}

// Loads Lanes(d) pixels of two components from bytes at any address: the first ones into `even`
// and the second into `odd`. As Highway does on its vector targets, two vectors are dealt out.
template <class Tag, class Vector = hn::Vec<Tag>>
HWY_INLINE void LoadInterleaved2At(Tag d, const uint8_t* pixels, Vector& even, Vector& odd) {
  constexpr size_t kLaneBytes = sizeof(hn::TFromD<Tag>);
  if constexpr (kLaneBytes == 1) {
    hn::LoadInterleaved2(d, pixels, even, odd);
#if HWY_TARGET != HWY_SCALAR  // Which has no shuffles.
  } else if constexpr (hn::MaxLanes(Tag()) > 1) {
    const Vector low = LoadBytes(d, pixels);
    const Vector high = LoadBytes(d, pixels + hn::Lanes(d) * kLaneBytes);
    even = hn::ConcatEven(d, high, low);
    odd = hn::ConcatOdd(d, high, low);
#endif
  } else {
    even = LoadBytes(d, pixels);
    odd = LoadBytes(d, pixels + kLaneBytes);
  }
}

// Stores Lanes(d) pixels of `kCount` components, the k-th of which come from the vector
// `component(k)`, to a row of type T.
template <size_t kCount, class Tag, class Component>
HWY_INLINE void StoreTypedComponents(Tag d, hn::TFromD<Tag>* out, Component component) {
  if constexpr (kCount == 1) {
    hn::StoreU(component(0), d, out);
  } else if constexpr (kCount == 2) {
    hn::StoreInterleaved2(component(0), component(1), d, out);
  } else if constexpr (kCount == 3) {
    hn::StoreInterleaved3(component(0), component(1), component(2), d, out);
  } else {
    static_assert(kCount == 4);
    hn::StoreInterleaved4(component(0), component(1), component(2), component(3), d, out);
  }
}

// The same at any address.
template <size_t kCount, class Tag, class Component>
HWY_INLINE void StoreComponents(Tag d, uint8_t* out, Component component) {
  if constexpr (sizeof(hn::TFromD<Tag>) == 1) {
    StoreTypedComponents<kCount>(d, out, component);
  } else if constexpr (kCount == 1) {
    StoreBytes(component(0), d, out);
  } else {
    LaneBlock<Tag, kCount> block;
    StoreTypedComponents<kCount>(d, block.lanes, component);
    CopyVectors<kCount>(d, block.lanes, out);
  }
}

// Joins `kCount` rows of `width` elements of type T into one row of pixels. Here and in SplitRow
// the rows may lie at any address.
template <class T, size_t kCount>
HWY_FLATTEN void JoinRows(const uint8_t* const* rows, size_t width, uint8_t* pixels) {
  // A copy that no store can alias stays in registers.
  const uint8_t* in[kCount];
  for (size_t k = 0; k < kCount; ++k) in[k] = rows[k];
  ForEachVector<T>(width, [&](auto d, size_t x) HWY_ATTR {
    StoreComponents<kCount>(d, pixels + kCount * x * sizeof(T),
                            [&](size_t k) HWY_ATTR { return LoadBytes(d, in[k] + x * sizeof(T)); });
  });
}

// Splits a row of `width` pixels, each of two elements of type T, into a row of the first elements
// and a row of the second ones, where each is written `kRepeat` times in succession.
template <class T, size_t kRepeat = 1>
HWY_FLATTEN void SplitRow(const uint8_t* pixels, size_t width, uint8_t* first, uint8_t* second) {
  ForEachVector<T>(width, [=](auto d, size_t x) HWY_ATTR {
    hn::Vec<decltype(d)> even, odd;
    LoadInterleaved2At(d, pixels + 2 * x * sizeof(T), even, odd);
    StoreComponents<kRepeat>(d, first + kRepeat * x * sizeof(T),
                             [&](size_t) HWY_ATTR { return even; });
    StoreComponents<kRepeat>(d, second + kRepeat * x * sizeof(T),
                             [&](size_t) HWY_ATTR { return odd; });
  });
}

}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
