/*
 * Turns each input row of f × f element pixels into f output rows. Both entry points bundle their
 * arguments into a Call and validate it before its factor and pixel count are used. The vector
 * path then splits the input rows into bands for the threads and sends each row through DealRow,
 * built for several instruction sets and picked at run time. The scalar path does the same mapping
 * with plain loops on the calling thread.
 */
#include "morza/kernels/image_plane_d2s/image_plane_intrd2s.h"

#include <algorithm>
#include <cstring>

#include "morza/kernels/image_plane_d2s/d2s_checks.h"
#include "morza/kernels/image_plane_d2s/image_plane_d2s.h"
#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/kernels/image_plane_d2s/image_plane_intrd2s.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/image_plane_d2s/triples-inl.h"
#include "morza/kernels/vector-inl.h"

// An input row is a run of groups of f elements, which are dealt to the f output rows in turn.
HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

// Here `pixels` counts input pixels, of factor × factor elements each, and `stride` separates the
// output rows. With factor 2, the elements 0 to 7 become 0 1 4 5 in the first row and 2 3 6 7 in
// the second.
void DealRow(const uint8_t* in, size_t pixels, uint32_t bpp, uint32_t factor, uint8_t* out,
             ptrdiff_t stride) {
  // The last branch takes factor 3 for granted: the size check refuses more, and the caller
  // returns before passing 0.
  if (factor == 1) {
    std::memcpy(out, in, pixels * bpp);
  } else if (factor == 2) {
    // A group of two moves as one lane.
    (bpp == 1 ? SplitRow<uint16_t> : SplitRow<uint32_t>)(in, pixels, out, out + stride);
  } else {
    (bpp == 1 ? DealTriples<1> : DealTriples<2>)(in, pixels, /*spare=*/0, out, stride);
  }
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {
namespace {

using namespace depth_to_space;

HWY_EXPORT(DealRow);

// factor and pixels read both descriptors without a null test, so they may be used only once the
// checks have passed.
struct Call {
  const image_plane_desc_t* in_desc;
  const uint8_t* in;
  const image_plane_desc_t* out_desc;
  uint8_t* out;
  const scratch_info_t* scratch;
  const thread_info_t* threads;

  uint32_t factor() const { return InterleavedFactor(*in_desc, *out_desc); }
  // Widths 18 and 6 give factor 3 and 6 / 3 = 2 pixels. A factor of 0 gives 0 pixels.
  uint32_t pixels() const { return Factor(out_desc->width, factor()); }
};

constexpr uint64_t ScratchSize(uint32_t num_threads) {
  // In 32 bits, 2^25 threads times 128 bytes would wrap to 0, and any scratch would seem large
  // enough.
  return uint64_t{kVectorBytes} * num_threads;
}

bool check_intrd2s_params(const Call& call) {
  // Descriptors come first because the later checks read them, and `threads` is checked before its
  // count sizes the scratch.
  return check_valid_in_out_plane_desc(call.in_desc, call.out_desc) &&
         CheckInterleavedSizes(*call.in_desc, *call.out_desc) &&
         check_valid_plane_ptr(call.in, *call.in_desc) &&
         check_valid_plane_ptr(call.out, *call.out_desc) && check_thread_info_valid(call.threads) &&
         check_scratch_info_valid(call.scratch, ScratchSize(RequestedThreads(call.threads)));
}

int intrd2s_bwe_mt(const Call& call) {
  const image_plane_desc_t &in = *call.in_desc, &out = *call.out_desc;
  const uint32_t factor = call.factor(), pixels = call.pixels();
  // Bands divide input rows. Row y owns output rows y × f to y × f + f − 1, so two bands never
  // write the same row.
  return ForEachBand(__func__, call.threads, in.height, [&](RowRange rows) {
    // This happens when the input has no columns. The factor is then 0, which DealRow does not
    // handle.
    if (pixels == 0) return;
    for (uint32_t y = rows.begin; y < rows.end; ++y) {
      const uint8_t* from = Row(call.in, in.stride, y);
      // The product cannot wrap, since the size check found in.height × factor equal to the 32-bit
      // output height.
      uint8_t* to = Row(call.out, out.stride, y * factor);
      HWY_DYNAMIC_DISPATCH(DealRow)(from, pixels, in.bpp.num, factor, to, out.stride);
    }
  });
}

// Elements move as bytes, since a stride may be odd.
template <size_t kBpp>
void intrd2s_ref(const Call& call) {
  const size_t f = call.factor(), pixels = call.pixels();
  if (pixels == 0) return;
  for (size_t y = 0; y < call.in_desc->height; ++y) {
    const uint8_t* in = Row(call.in, call.in_desc->stride, y);
    for (size_t i = 0; i < f; ++i) {
      uint8_t* out = Row(call.out, call.out_desc->stride, y * f + i);
      for (size_t x = 0; x < pixels; ++x) {
        for (size_t j = 0; j < f; ++j) {
          // With f = 2, x = 1, i = 1 and j = 0, input element 4 + 2 + 0 = 6 goes to element 2 of
          // output row 2y + 1.
          std::memcpy(out + (x * f + j) * kBpp, in + (x * f * f + i * f + j) * kBpp, kBpp);
        }
      }
    }
  }
}

}  // namespace
}  // namespace bv

bool image_plane_intrd2s_query_d2s_factor_supported(uint32_t factor) {
  // 0 counts as supported, being the factor of an input without columns.
  return factor <= bv::depth_to_space::kMaxInterleavedFactor;
}

bool image_plane_intrd2s_query_bpp_supported(uint32_t bpp) {
  // The answer comes from the same pack query that check_valid_plane_desc uses, so query and check
  // agree.
  return image_plane_d2s_query_bpp_supported(bpp);
}

uint32_t image_plane_intrd2s_get_scratch_size(uint32_t /*in_width*/, uint32_t /*factor*/,
                                              uint32_t /*bpp*/, uint32_t num_threads) {
  // The limit is applied in 64 bits, before the result narrows to 32.
  return std::min<uint64_t>(bv::ScratchSize(num_threads), UINT32_MAX);
}

int image_plane_intrd2s(const image_plane_desc_t* in_desc, const uint8_t* in,
                        const image_plane_desc_t* out_desc, uint8_t* out,
                        const scratch_info_t* scratch, const thread_info_t* threads) {
  const bv::Call call = {in_desc, in, out_desc, out, scratch, threads};
  return bv::check_intrd2s_params(call) ? bv::intrd2s_bwe_mt(call) : BV_FAILED;
}

int image_plane_intrd2s_ref(const image_plane_desc_t* in_desc, const uint8_t* in,
                            const image_plane_desc_t* out_desc, uint8_t* out,
                            const scratch_info_t* scratch, const thread_info_t* threads) {
  const bv::Call call = {in_desc, in, out_desc, out, scratch, threads};
  // This must precede the choice below, which reads in_desc and takes any size other than 1 to be
  // 2.
  if (!bv::check_intrd2s_params(call)) return BV_FAILED;
  (in_desc->bpp.num == 1 ? bv::intrd2s_ref<1> : bv::intrd2s_ref<2>)(call);
  return BV_OK;
}

#endif  // HWY_ONCE
