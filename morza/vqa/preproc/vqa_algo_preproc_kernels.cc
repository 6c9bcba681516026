/*
 * Runs the three vector loops behind HpfStripeVec, StripeSumKernel and OnePatchSumKernel. The code
 * in HWY_NAMESPACE is compiled anew for each target that Highway enables, while the part under
 * HWY_ONCE is compiled once and picks a target at run time. The calls share no state, so threads
 * can work on separate stripes at once if their outputs do not overlap.
 */
#include "morza/vqa/preproc/vqa_algo_preproc_kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <numeric>

#include "morza/vqa/preproc/vqa_algo_preproc_ctrls.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must go on naming this
// very file.
#define HWY_TARGET_INCLUDE "morza/vqa/preproc/vqa_algo_preproc_kernels.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

using namespace vqa_algo_preproc;

// `Sum` holds any response of the kernel.
template <class Sum>
void HpfStripeVecKernel(const Area corners, const int8_t* kernel, uint8_t* out, size_t out_stride) {
  std::array<Sum, kKernelLength> taps;
  std::copy_n(kernel, kKernelLength, taps.begin());
  // The sum's binary logarithm, rounded down: 16 / 2 = 8 has 4 bits, so the response is shifted by
  // 4. Sums of 0 and 1 give no shift.
  const int log2_sum = std::bit_width(static_cast<uint32_t>(KernelSum(kernel)) / 2);
  // A negative sum turns into a huge unsigned one. The cap keeps the shift valid for the lane.
  const int shift = std::min(log2_sum, std::numeric_limits<Sum>::digits);

  for (uint32_t y = 0; y < corners.height; ++y, out += out_stride) {
    const uint8_t* in = corners.data + y * corners.stride;
    ForEachVector<Sum>(corners.width, [&](auto d, size_t x) HWY_ATTR {
      const hn::Rebind<uint8_t, decltype(d)> bytes;
      auto sum = hn::Zero(d);
      HWY_UNROLL(9)
      for (size_t i = 0; i < kKernelLength; ++i) {
        // For i = 5 this is row 1, column 2 of the window, so the reads go two rows and two
        // columns past `corners`.
        const uint8_t* pixels = in + i / kKernelDim * corners.stride + i % kKernelDim + x;
        sum =
            hn::Add(sum, hn::Mul(hn::PromoteTo(d, hn::LoadU(bytes, pixels)), hn::Set(d, taps[i])));
      }
      StoreClipped(hn::ShiftRightSame(hn::Abs(sum), shift), out + x);
    });
  }
}

void FilterStripe(const Area& corners, const int8_t* kernel, uint8_t* out, size_t out_stride) {
  // Pixels of 255 under the positive or the negative taps alone bound every partial sum. A gain of
  // 128 gives 32640 and fits 16 bits; 129 gives 32895 and does not.
  int gain = 0, loss = 0;
  for (uint32_t i = 0; i < kKernelLength; ++i) (kernel[i] > 0 ? gain : loss) += kernel[i];
  // Every usual kernel fits 16 bits, which gives twice the lanes.
  if (std::max(gain, -loss) * UINT8_MAX <= INT16_MAX) {
    HpfStripeVecKernel<int16_t>(corners, kernel, out, out_stride);
  } else {
    HpfStripeVecKernel<int32_t>(corners, kernel, out, out_stride);
  }
}

// A lane is one group of columns. Each of its halves adds up two bytes of every row.
void SumStripe(const Area& stripe, uint32_t* sums) {
  // 128 rows bring a half to at most 128 * 2 * 255 = 65280, so nothing carries into its neighbour.
  static_assert(kSearchAlignment == sizeof(uint32_t) &&
                kMaxStripeRows * 2 * UINT8_MAX <= UINT16_MAX);
  ForEachVector<uint32_t>(stripe.width / kSearchAlignment, [&](auto d, size_t x) HWY_ATTR {
    const auto low_bytes = hn::Set(d, 0x00FF00FF);
    auto halves = hn::Zero(d);
    for (uint32_t y = 0; y < stripe.height; ++y) {
      const auto groups = LoadBytes(d, stripe.data + y * stripe.stride + x * sizeof(uint32_t));
      // Bytes 1, 2, 3, 4 give one half 1 + 2 = 3 and the other 3 + 4 = 7 if they load in
      // little-endian order. The store adds these up to 10.
      halves = hn::Add(halves, hn::Add(hn::And(groups, low_bytes),
                                       hn::And(hn::ShiftRight<8>(groups), low_bytes)));
    }
    hn::StoreU(hn::Add(hn::And(halves, hn::Set(d, 0xFFFF)), hn::ShiftRight<16>(halves)), d,
               sums + x);
  });
}

uint32_t SumArea(const Area& area) {
  const hn::ScalableTag<uint8_t> bytes;
  const hn::ScalableTag<uint64_t> wide;
  const size_t lanes = hn::Lanes(bytes);
  const size_t whole = area.width - area.width % lanes;
  auto sums = hn::Zero(wide);
  uint32_t tails = 0;
  for (uint32_t y = 0; y < area.height; ++y) {
    const uint8_t* row = area.data + y * area.stride;
    for (size_t x = 0; x < whole; x += lanes) {
      sums = hn::Add(sums, hn::SumsOf8(hn::LoadU(bytes, row + x)));
    }
    tails = std::accumulate(row + whole, row + area.width, tails);
  }
  // The total is cut to 32 bits, which is exact for up to 16,843,009 bytes of 255.
  return hn::GetLane(hn::SumOfLanes(wide, sums)) + tails;
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace bv {

HWY_EXPORT(FilterStripe);
HWY_EXPORT(SumStripe);
HWY_EXPORT(SumArea);

}  // namespace bv

namespace vqa_algo_preproc {

using namespace bv;

void HpfStripeVec(const Area& corners, const int8_t* kernel, uint8_t* out, size_t out_stride) {
  HWY_DYNAMIC_DISPATCH(FilterStripe)(corners, kernel, out, out_stride);
}

void StripeSumKernel(const Area& stripe, uint32_t* sums) {
  HWY_DYNAMIC_DISPATCH(SumStripe)(stripe, sums);
}

uint32_t OnePatchSumKernel(const Area& area) { return HWY_DYNAMIC_DISPATCH(SumArea)(area); }

}  // namespace vqa_algo_preproc
#endif
