/*
 * Checks the arguments of the public bilinear upscale calls and hands them to the vector path or
 * to its scalar twin. Each call packs its pointers into one record and has it checked before a
 * pixel is touched; a failed check ends the call with BV_FAILED. Both paths take an exact
 * horizontal factor for granted, and the vector path aligned rows too, so these are settled here.
 * The checks build on one another, so their order matters.
 */
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "morza/kernels/image_plane_upscale/bilinear_paths.h"
#include "morza/runtime/log.h"

namespace bv::bilinear {
namespace {

// The row kernels join or split exactly two components.
constexpr uint32_t kMaxComponents = 2;

bool check_valid_components_per_pix(uint32_t components) {
  BV_REQUIRE(components >= 1 && components <= kMaxComponents, false,
             "%s: Unsupported components per pixel: %lu\n", __func__, components);
  return true;
}

bool check_valid_num_planes(const upscale_pix_layout_t& layout) {
  BV_REQUIRE(HasValidPlaneCount(layout), false, "%s: Unsupported number of planes: %lu\n", __func__,
             layout.num_planes);
  return true;
}

// The count bounds the loops, so it is tested first. A null in any plane is reported ahead of a
// misaligned one.
bool check_valid_plane_layout(const upscale_pix_layout_t& layout) {
  if (!check_valid_num_planes(layout)) return false;
  for (uint32_t i = 0; i < layout.num_planes; ++i) {
    BV_REQUIRE(layout.planes[i], false, "%s: Received NULL plane ptr in index %d\n", __func__, i);
  }
  for (uint32_t i = 0; i < layout.num_planes; ++i) {
    BV_REQUIRE(IsAligned(layout.planes[i], kVectorBytes), false,
               "%s: Received unaligned plane ptr %p in index %d\n", __func__, layout.planes[i], i);
  }
  return true;
}

// Plane counts may differ, since the vector path converts between interleaved and planar rows.
// Once both sides are known to be equal, testing the input's values covers the output too.
bool check_pix_layout_valid(const upscale_pix_layout_t& in, const upscale_pix_layout_t& out) {
  BV_REQUIRE(in.components_per_pix == out.components_per_pix, false,
             "%s: Invalid components per pixels, input and output components per pixels value must "
             "match \n",
             __func__);
  BV_REQUIRE(in.bitwidth == out.bitwidth, false,
             "%s: Invalid bitwidth, input and output bitwidth value must match \n", __func__);
  BV_REQUIRE(in.bitwidth == 8 || in.bitwidth == 10, false, "%s: Invalid bitwidth value: %lu\n",
             __func__, in.bitwidth);
  return check_valid_components_per_pix(in.components_per_pix) && check_valid_plane_layout(in) &&
         check_valid_plane_layout(out);
}

bool check_valid_plane_desc(const image_plane_desc_t* desc, const upscale_pix_layout_t& layout) {
  if (!CheckWholePixels(__func__, desc)) return false;
  BV_REQUIRE(
      HoldsOnePixel(layout, desc->bpp), false,
      "%s: Invalid bpp %lu, product of bpp and num_planes must equal the components per pixel\n",
      __func__, desc->bpp.num);
  // Together with aligned plane pointers this aligns every row, as the translator's stores need.
  BV_REQUIRE(IsMultiple(desc->stride, kVectorBytes), false, "%s: Received unaligned stride %lu\n",
             __func__, desc->stride);
  return true;
}

bool check_in_out_desc_supported(const image_plane_desc_t& in, const image_plane_desc_t& out) {
  BV_REQUIRE(image_plane_upscale_bilinear_query_in_out_res_supported(in.width, in.height, out.width,
                                                                     out.height),
             false, "%s: Invalid in/out resolution pair %lux%lu to %lux%lu\n", __func__, in.width,
             in.height, out.width, out.height);
  return true;
}

// Needs widths with an exact factor, because FactorOf reads its result untested. The product
// saturates, as a wrapped one could make too small a block look large enough.
uint64_t RequiredScratch(const upscale_params_t& params) {
  if (params.in_desc->width == 0) return 0;
  return SaturatingProduct(BandScratchBytes(params), RequestedThreads(params.threads));
}

bool check_bilinear_upscale_params(const upscale_params_t& params) {
  BV_REQUIRE(params.in_layout && params.out_layout, false, "%s: Received NULL args\n", __func__);
  if (!check_pix_layout_valid(*params.in_layout, *params.out_layout) ||
      !check_valid_plane_desc(params.in_desc, *params.in_layout) ||
      !check_valid_plane_desc(params.out_desc, *params.out_layout) ||
      !check_in_out_desc_supported(*params.in_desc, *params.out_desc)) {
    return false;
  }

  const image_plane_desc_t& in = *params.in_desc;
  // The resolution query rounds down, so this asks for an exact match: 5 to 7 passes there as 3/2,
  // but 5 × 3 is not 7 × 2.
  const std::optional<Factor> factor = ExactFactor(in.width, params.out_desc->width);
  if (!factor) return false;  // An odd width by 3/2.
  // Heights may also have passed by rounding, as in 4x5 to 6x7. The vector path takes two input
  // rows at a time for 3/2 and writes three, so an odd height cannot work.
  BV_REQUIRE(IsMultiple(in.height, factor->den), false,
             "%s: Invalid in resolution %lux%lu.Input width and height must be divisible by the "
             "scale factor denominator\n ",
             __func__, in.width, in.height);
  // For 10 bits the vector path picks its kernels by `num` alone, so 3/2 would run as 3/1.
  BV_REQUIRE(params.in_layout->bitwidth == 8 || factor->den == 1, false,
             "%s: Invalid configuration, 1.5x scaling is not supported for 10b pixels\n", __func__);
  // Threads go first, since the scratch needed depends on their number.
  return check_thread_info_valid(params.threads) &&
         check_scratch_info_valid(params.scratch, RequiredScratch(params));
}

}  // namespace
}  // namespace bv::bilinear

using namespace bv::bilinear;

// Heights play no part, as each thread buffers only a few rows. Two components at 2/1, with a
// width of 1920 that needs no padding, take 2 buffers × 2 components × 3840 samples × 2 bytes =
// 30720 bytes, plus kVectorBytes for alignment, per thread.
uint32_t image_plane_upscale_bilinear_get_scratch_size(uint32_t in_width, uint32_t /*in_height*/,
                                                       uint32_t num, uint32_t den,
                                                       uint32_t /*vertical_num*/,
                                                       uint32_t /*vertical_den*/,
                                                       uint32_t components_per_pix,
                                                       uint32_t num_threads) {
  return BandScratchBytes(in_width, {num, den}, components_per_pix) * num_threads;
}

// Both axes must grow by the same factor, so 100x100 to 200x300 is refused.
uint32_t image_plane_upscale_bilinear_query_in_out_res_supported(uint32_t in_width,
                                                                 uint32_t in_height,
                                                                 uint32_t out_width,
                                                                 uint32_t out_height) {
  return std::any_of(
      std::begin(bilinear_scale_factors), std::end(bilinear_scale_factors), [&](Factor factor) {
        return factor.Scale(in_width) == out_width && factor.Scale(in_height) == out_height;
      });
}

uint32_t image_plane_upscale_bilinear_get_max_components_per_pix() { return kMaxComponents; }

int image_plane_upscale_bilinear(const image_plane_desc_t* in_desc,
                                 const upscale_pix_layout_t* in_layout,
                                 const image_plane_desc_t* out_desc,
                                 const upscale_pix_layout_t* out_layout,
                                 const scratch_info_t* scratch, const thread_info_t* threads) {
  const upscale_params_t params = {in_desc, in_layout, out_desc, out_layout, scratch, threads};
  if (!check_bilinear_upscale_params(params)) return BV_FAILED;
  return upscale_bilinear_bwe(params, nullptr);
}

// Outputs of the same size share one pass over the input; others take two passes in turn. Both use
// the same scratch, so it must hold the larger need, not the sum. The vector path refuses 10-bit
// input in a shared pass, though the checks here accept it.
int image_plane_upscale_bilinear_dual(const image_plane_desc_t* in_desc,
                                      const upscale_pix_layout_t* in_layout,
                                      const image_plane_desc_t* out_a_desc,
                                      const upscale_pix_layout_t* out_a_layout,
                                      const image_plane_desc_t* out_b_desc,
                                      const upscale_pix_layout_t* out_b_layout,
                                      const scratch_info_t* scratch, const thread_info_t* threads) {
  upscale_params_t first = {in_desc, in_layout, out_a_desc, out_a_layout, scratch, threads};
  upscale_params_t second = {in_desc, in_layout, out_b_desc, out_b_layout, scratch, threads};
  // The second output may be made from the first, and interleaving is the cheaper direction.
  if (out_a_layout && out_b_layout && out_b_layout->num_planes > out_a_layout->num_planes) {
    // With one plane in A and two in B, B is resampled and its rows are joined into A.
    std::swap(first, second);
  }
  // Both records are checked before either output is written. A null layout skips the swap and is
  // refused here.
  if (!check_bilinear_upscale_params(first) || !check_bilinear_upscale_params(second)) {
    return BV_FAILED;
  }
  return upscale_bilinear_bwe(first, &second);
}

// `scratch` and `threads` are checked as for the vector path, but not used afterwards.
int image_plane_upscale_bilinear_ref(const image_plane_desc_t* in_desc,
                                     const upscale_pix_layout_t* in_layout,
                                     const image_plane_desc_t* out_desc,
                                     const upscale_pix_layout_t* out_layout,
                                     const scratch_info_t* scratch, const thread_info_t* threads) {
  const upscale_params_t params = {in_desc, in_layout, out_desc, out_layout, scratch, threads};
  if (!check_bilinear_upscale_params(params)) return BV_FAILED;
  upscale_bilinear_ref(params);
  return BV_OK;
}

// Each output is resampled from the input on its own, so the order of the two does not matter and
// no swap is needed.
int image_plane_upscale_bilinear_dual_ref(
    const image_plane_desc_t* in_desc, const upscale_pix_layout_t* in_layout,
    const image_plane_desc_t* out_a_desc, const upscale_pix_layout_t* out_a_layout,
    const image_plane_desc_t* out_b_desc, const upscale_pix_layout_t* out_b_layout,
    const scratch_info_t* scratch, const thread_info_t* threads) {
  const upscale_params_t a = {in_desc, in_layout, out_a_desc, out_a_layout, scratch, threads};
  const upscale_params_t b = {in_desc, in_layout, out_b_desc, out_b_layout, scratch, threads};
  if (!check_bilinear_upscale_params(a) || !check_bilinear_upscale_params(b)) return BV_FAILED;
  upscale_bilinear_ref(a);
  upscale_bilinear_ref(b);
  return BV_OK;
}
