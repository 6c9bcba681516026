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

// Stores Lanes(d) pixels of `kCount` components, the k-th of which come from the vector
// `component(k)`.
template <size_t kCount, class Tag, class Component>
HWY_INLINE void StoreComponents(Tag d, hn::TFromD<Tag>* out, Component component) {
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

// Joins `kCount` rows of `width` elements of type T into one row of pixels. Here and in SplitRow
// the rows may lie at any address.
template <class T, size_t kCount>
void JoinRows(const uint8_t* const* rows, size_t width, uint8_t* pixels) {
  // A copy that no store can alias stays in registers.
  const T* in[kCount];
  for (size_t k = 0; k < kCount; ++k) in[k] = reinterpret_cast<const T*>(rows[k]);
  ForEachVector<T>(width, [&](auto d, size_t x) HWY_ATTR {
    StoreComponents<kCount>(d, reinterpret_cast<T*>(pixels) + kCount * x,
                            [&](size_t k) HWY_ATTR { return hn::LoadU(d, in[k] + x); });
  });
}

// Splits a row of `width` pixels, each of two elements of type T, into a row of the first elements
// and a row of the second ones, where each is written `kRepeat` times in succession.
template <class T, size_t kRepeat = 1>
void SplitRow(const uint8_t* pixels, size_t width, uint8_t* first, uint8_t* second) {
  ForEachVector<T>(width, [=](auto d, size_t x) HWY_ATTR {
    hn::Vec<decltype(d)> even, odd;
    hn::LoadInterleaved2(d, reinterpret_cast<const T*>(pixels) + 2 * x, even, odd);
    StoreComponents<kRepeat>(d, reinterpret_cast<T*>(first) + kRepeat * x,
                             [&](size_t) HWY_ATTR { return even; });
    StoreComponents<kRepeat>(d, reinterpret_cast<T*>(second) + kRepeat * x,
                             [&](size_t) HWY_ATTR { return odd; });
  });
}

}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
