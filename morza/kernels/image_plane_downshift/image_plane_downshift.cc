/*
 * Shifts the samples of a plane right and stores them at the same size or cut from two bytes to
 * one, in vectors or through a scalar twin. Both entry points pack their arguments into one
 * record, validate it and end in the same row loop, which adds 8 to the shift when the high byte
 * is wanted. Validation has to come first, since the row code relies on its limits for sample
 * size, alignment and shift. Everything above HWY_ONCE is compiled again for each Highway target,
 * and the row loop picks one of those versions at run time.
 */
#include "morza/kernels/image_plane_downshift/image_plane_downshift.h"

#include <limits>

#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/kernels/image_plane_downshift/image_plane_downshift.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

template <class In, class Out>
void ShiftSamples(const uint8_t* in_bytes, uint8_t* out_bytes, size_t width, uint32_t shift) {
  // These casts rely on ValidateExecParams, which refuses addresses and strides that are not
  // multiples of the sample size.
  const auto* in = reinterpret_cast<const In*>(in_bytes);
  auto* out = reinterpret_cast<Out*>(out_bytes);
  // A lane cannot be shifted by its whole width, so there the mask clears it.
  const bool all_bits_leave = shift >= std::numeric_limits<In>::digits;
  const int count = all_bits_leave ? 0 : shift;
  // From 2 bytes to 1 the mask is 255 and keeps the low byte, so StoreClipped gets no lane that
  // exceeds its range: 0xABCD shifted by 4 is 0x0ABC, and 0xBC is stored. With equal sizes the
  // mask has all bits set and changes nothing.
  const In mask = all_bits_leave ? 0 : std::numeric_limits<Out>::max();

  ForEachVector<In>(width, [&](auto d, size_t x) HWY_ATTR {
    const auto shifted = hn::And(hn::ShiftRightSame(hn::LoadU(d, in + x), count), hn::Set(d, mask));
    if constexpr (sizeof(In) == sizeof(Out)) {
      hn::StoreU(shifted, d, out + x);
    } else {
      StoreClipped(shifted, out + x);
    }
  });
}

// Writes the low `out_bpp` bytes of each shifted sample.
void DownshiftRow(const uint8_t* in, uint32_t in_bpp, uint8_t* out, uint32_t out_bpp, size_t width,
                  uint32_t shift) {
  // One byte in implies one byte out, because validation refuses an output sample wider than the
  // input's.
  if (in_bpp == 1) {
    ShiftSamples<uint8_t, uint8_t>(in, out, width, shift);
  } else if (out_bpp == 1) {
    ShiftSamples<uint16_t, uint8_t>(in, out, width, shift);
  } else {
    ShiftSamples<uint16_t, uint16_t>(in, out, width, shift);
  }
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {
namespace {

HWY_EXPORT(DownshiftRow);

// Borrows the caller's descriptors and planes for the length of one call.
struct DownshiftExecParams {
  const image_plane_desc_t* in_desc;
  const uint8_t* in;
  const image_plane_desc_t* out_desc;
  uint8_t* out;
  uint32_t shift;
  bool keep_low_byte;
};

bool ValidateExecParams(const DownshiftExecParams& params) {
  const image_plane_desc_t& in = *params.in_desc;
  const image_plane_desc_t& out = *params.out_desc;
  if (in.width != out.width || in.height != out.height) return false;
  // With both denominators at 1, `bpp.num` is a count of whole bytes, which the checks below and
  // the row code take it for.
  if (in.bpp.denom != 1 || out.bpp.denom != 1) return false;

  BV_REQUIRE(out.bpp.num <= in.bpp.num, false,
             "%s: Output plane needs to have less byte per pixel than the input plane does for "
             "image plane down-shifting.\n",
             __func__);
  BV_REQUIRE(in.bpp.num <= 2, false,
             "%s: Image plane of more than 2 bytes per pixel currently not supported.\n", __func__);
  BV_REQUIRE(out.bpp.num > 0, false,
             "%s: Image plane of 0 or negative number of bytes per pixel is not supported.\n",
             __func__);
  BV_REQUIRE(
      ByteWidth(in) <= in.stride && ByteWidth(out) <= out.stride, false,
      "%s: Width of image plane times bytes per pixel should not be larger than the stride.\n",
      __func__);
  // The full width is allowed and gives zeros. As DownshiftRows may add 8, the row functions can
  // see a shift of up to 24 on a 2-byte sample.
  BV_REQUIRE(params.shift <= 8 * in.bpp.num, false, "%s: Too many bits to shift.\n", __func__);
  BV_REQUIRE(IsAligned(params.in, in.bpp.num), false,
             "%s: Input plane address not aligned to number of bytes per pixel.\n", __func__);
  // An empty plane may have any stride, since none of its rows is visited.
  BV_REQUIRE(in.width == 0 || IsMultiple(in.stride, in.bpp.num), false,
             "%s: Input stride not aligned to number of bytes per pixel.\n", __func__);
  BV_REQUIRE(IsAligned(params.out, out.bpp.num), false,
             "%s: Output plane address not aligned to number of bytes per pixel.\n", __func__);
  BV_REQUIRE(out.width == 0 || IsMultiple(out.stride, out.bpp.num), false,
             "%s: Output stride not aligned to number of bytes per pixel.\n", __func__);
  return true;
}

// The scalar twin of DownshiftRow. Samples are little-endian.
void DownshiftRowRef(const uint8_t* in, uint32_t in_bpp, uint8_t* out, uint32_t out_bpp,
                     size_t width, uint32_t shift) {
  for (size_t x = 0; x < width; ++x) {
    const uint32_t sample = in_bpp == 1 ? in[x] : in[2 * x] | in[2 * x + 1] << 8;
    // The sample is held in 32 bits, so even a shift of 24 is defined and gives 0, without the
    // special case that ShiftSamples needs.
    const uint32_t shifted = sample >> shift;
    out[x * out_bpp] = shifted;
    if (out_bpp == 2) out[2 * x + 1] = shifted >> 8;
  }
}

int DownshiftRows(const DownshiftExecParams& params, RowRange rows, bool use_reference) {
  const image_plane_desc_t& in = *params.in_desc;
  const image_plane_desc_t& out = *params.out_desc;
  if (in.width == 0) return BV_OK;  // Rows without bytes, however many.
  // Keeping the high byte is just a longer shift: 0xABCD with a shift of 4 goes by 12 and gives
  // 0x0A, the high byte of 0x0ABC.
  const bool keep_high_byte = out.bpp.num < in.bpp.num && !params.keep_low_byte;
  const uint32_t shift = params.shift + (keep_high_byte ? 8 : 0);
  for (uint32_t y = rows.begin; y < rows.end; ++y) {
    const auto downshift_row = use_reference ? DownshiftRowRef : HWY_DYNAMIC_DISPATCH(DownshiftRow);
    downshift_row(Row(params.in, in.stride, y), in.bpp.num, Row(params.out, out.stride, y),
                  out.bpp.num, in.width, shift);
  }
  return BV_OK;
}

int ImagePlaneDownshiftMultithread(const DownshiftExecParams& params,
                                   const thread_info_t& threads) {
  const uint32_t height = params.in_desc->height;
  // More threads than rows means one job, not one per row: 8 threads on 5 rows run on the caller.
  // A count of zero stays zero, so it does not take the shortcut below.
  const uint32_t num_jobs = threads.num_threads > height ? 1 : threads.num_threads;
  const auto run_band = [&](uint32_t job) {
    return DownshiftRows(params, EvenBand(height, num_jobs, job), /*use_reference=*/false);
  };
  if (num_jobs == 1) return run_band(0);

  const std::optional<int> result = TryRunJobs(threads.thread_group, num_jobs, run_band);
  // An empty `result` says that the group did not take the jobs, which is distinct from the status
  // that the jobs themselves return.
  BV_REQUIRE(result, BV_FAILED, "%s: Failed to execute on thread group: %d\n", __func__, BV_FAILED);
  return *result;
}

}  // namespace
}  // namespace bv

int image_plane_downshift(const image_plane_desc_t* in_desc, const uint8_t* in,
                          const image_plane_desc_t* out_desc, uint8_t* out, uint32_t shift,
                          bool keep_low_byte, const thread_info_t* threads) {
  const bv::DownshiftExecParams params = {in_desc, in, out_desc, out, shift, keep_low_byte};
  if (!bv::ValidateExecParams(params)) return BV_FAILED;
  // No record is no threads, which the split refuses.
  return bv::ImagePlaneDownshiftMultithread(params, threads ? *threads : thread_info_t{});
}

int image_plane_downshift_ref(const image_plane_desc_t* in_desc, const uint8_t* in,
                              const image_plane_desc_t* out_desc, uint8_t* out, uint32_t shift,
                              bool keep_low_byte) {
  const bv::DownshiftExecParams params = {in_desc, in, out_desc, out, shift, keep_low_byte};
  if (!bv::ValidateExecParams(params)) return BV_FAILED;
  // The whole height is one band on the calling thread.
  return bv::DownshiftRows(params, {0, in_desc->height}, /*use_reference=*/true);
}

#endif  // HWY_ONCE
