// The walk along a row, for each Highway target. Include it after hwy/foreach_target.h.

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
template <class T, class Step>
HWY_INLINE void ForEachVector(size_t width, Step step) {
  const hn::ScalableTag<T> d;
  const size_t lanes = hn::Lanes(d);
  if (width < lanes) {
    for (size_t x = 0; x < width; ++x) step(hn::CappedTag<T, 1>(), x);
    return;
  }
  const size_t last = width - lanes;
  for (size_t x = 0; x < last + lanes; x += lanes) step(d, HWY_MIN(x, last));
}

}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
