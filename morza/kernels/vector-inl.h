// The walk along a row, for each Highway target. Include it after hwy/foreach_target.h.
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

// Stores each signed lane as a byte, clipped to 0 and 255.
template <class Vector>
HWY_INLINE void StoreClipped(Vector values, uint8_t* out) {
  const hn::DFromV<Vector> d;
  const hn::Rebind<uint8_t, decltype(d)> bytes;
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

}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
