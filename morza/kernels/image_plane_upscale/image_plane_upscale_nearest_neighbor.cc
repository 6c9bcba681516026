/*
 * Enlarges an image by repeating samples, after a chain of checks that both entry points share.
 * Each entry packs its arguments into one `upscale_params_t` and has the layouts checked first,
 * since the descriptor checks dereference them, then the descriptors and sizes, then threads and
 * scratch. The main entry hands ranges of input rows to the vector kernel, in bands when `threads`
 * is given, while the `_ref` entry runs a scalar loop over output rows. An empty input passes the
 * checks, so both paths must stop on it themselves before dividing by its width.
 */
#include "morza/kernels/image_plane_upscale/image_plane_upscale_nearest_neighbor.h"

#include <algorithm>

#include "morza/kernels/image_plane_upscale/nearest_neighbor_kernels.h"
#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

namespace {

constexpr uint32_t kFactors[] = {1, 2, 4};
// Equals the length of `planes` in the layout, so a plane per component always fits there.
constexpr uint32_t kMaxComponents = 4;
constexpr uint32_t kMaxBands = 4;

// A count of three still passes here and is refused at the end of check_pix_layout_valid.
bool check_valid_components_per_pix(uint32_t in, uint32_t out) {
  BV_REQUIRE(in == out, false,
             "%s: Invalid components per pixel, input and output components per pixel value must "
             "match \n",
             __func__);
  BV_REQUIRE(in >= 1 && in <= kMaxComponents, false, "%s: Unsupported components per pixel: %lu\n",
             __func__, in);
  return true;
}

// Relies on the component count being limited already: a valid plane count is 1 or that count, so
// the loop stays inside `planes`. Entries past `num_planes` are not looked at.
bool check_valid_planes(const upscale_pix_layout_t& layout) {
  BV_REQUIRE(bv::HasValidPlaneCount(layout), false, "%s: Unsupported number of planes: %lu.\n",
             __func__, layout.num_planes);
  for (uint32_t i = 0; i < layout.num_planes; ++i) {
    BV_REQUIRE(layout.planes[i], false, "%s: Received NULL plane ptr at index %d.\n", __func__, i);
  }
  return true;
}

bool check_pix_layout_valid(const upscale_pix_layout_t* in, const upscale_pix_layout_t* out) {
  BV_REQUIRE(in, false, "%s: Received NULL input pixel component layout.\n", __func__);
  BV_REQUIRE(out, false, "%s: Received NULL output pixel component layout.\n", __func__);
  if (!check_valid_components_per_pix(in->components_per_pix, out->components_per_pix)) {
    return false;
  }
  BV_REQUIRE(in->bitwidth == out->bitwidth, false,
             "%s: Invalid bitwidth, input and output bitwidth value must match.\n", __func__);
  // Rounds up to whole bytes: 1 to 8 bits take one, 9 to 16 take two, and 17 would take three and
  // is refused.
  const uint32_t sample_bytes = bv::SampleBytes(*in);
  BV_REQUIRE(sample_bytes == 1 || sample_bytes == 2, false, "%s: Invalid bitwidth value: %lu\n",
             __func__, in->bitwidth);
  // The one change of layout that is accepted. Two output planes imply two components, because
  // check_valid_planes below wants one plane or one per component; four components in two planes
  // fail there.
  const bool deinterleaves = in->num_planes == 1 && out->num_planes == 2;
  if (!deinterleaves) {
    BV_REQUIRE(
        sample_bytes == 1, false,
        "%s: Bitwidth value %lu is only supported when going from 2 inerleaved components in "
        "1 plane to 2 deinterleaved planes\n",
        __func__, in->bitwidth);
    // Refuses joining two planes into one, and splitting one plane into four.
    BV_REQUIRE(in->num_planes == out->num_planes, false, "%s: Unsupported number of planes.\n",
               __func__);
  }
  BV_REQUIRE(check_valid_planes(*in), false, "%s: Invalid input planes.\n", __func__);
  BV_REQUIRE(check_valid_planes(*out), false, "%s: Invalid output planes.\n", __func__);
  BV_REQUIRE(in->components_per_pix != 3, false,
             "%s: Unsupported components per pixel value, this implementation doesnot support %lu "
             "interleaved components.\n",
             __func__, in->components_per_pix);
  return true;
}

bool check_valid_plane_desc(const image_plane_desc_t* desc, const upscale_pix_layout_t& layout) {
  BV_REQUIRE(desc, false, "%s: Received NULL args.\n", __func__);
  BV_REQUIRE(desc->bpp.denom == 1, false, "%s: Unsupported bpp, denom must be 1 but got %lu.\n",
             __func__, desc->bpp.denom);
  // Two 16-bit components make 4 bytes, so bpp is 4 in one plane, or 2 in each of two planes. The
  // loops step from pixel to pixel by bpp.num and rely on this match.
  BV_REQUIRE(bv::HoldsOnePixel(layout, desc->bpp), false,
             "%s: Invalid bpp %lu, product of bpp and num_planes must equal the product of the "
             "components per pixel and bytes per component value.\n",
             __func__, desc->bpp.num);
  for (uint32_t i = 0; i < layout.num_planes; ++i) {
    BV_REQUIRE(bv::IsAligned(layout.planes[i], bv::SampleBytes(layout)), false,
               "%s: Plane ptr at index %d is improperly aligned.\n", __func__, i);
  }
  return true;
}

bool check_valid_in_out_plane_desc(const upscale_params_t& params) {
  BV_REQUIRE(check_valid_plane_desc(params.in_desc, *params.in_layout), false,
             "%s: Invalid input image plane descriptor.\n", __func__);
  BV_REQUIRE(check_valid_plane_desc(params.out_desc, *params.out_layout), false,
             "%s: Invalid output image plane descriptor.\n", __func__);
  // A size mismatch logs nothing at this point; the entry point reports the refusal.
  return image_plane_upscale_nearest_neighbor_check_in_out_res_supported(
      params.in_desc->width, params.in_desc->height, params.out_desc->width,
      params.out_desc->height);
}

bool check_nearest_neighbor_upscale_params(const upscale_params_t& params) {
  BV_REQUIRE(check_pix_layout_valid(params.in_layout, params.out_layout), false,
             "%s: Invalid pixel component layout.\n", __func__);
  if (!check_valid_in_out_plane_desc(params)) return false;
  BV_REQUIRE(check_thread_info_valid(params.threads), false, "%s: Invalid thread info.\n",
             __func__);
  // The size of 0 agrees with image_plane_upscale_nearest_neighbor_get_scratch_size, so the two
  // must change together.
  BV_REQUIRE(bv::check_scratch_info_valid(params.scratch, /*size=*/0), false,
             "%s: Invalid scratch info.\n", __func__);
  return true;
}

// Bands are counted in input rows. At factor 4, input rows 2 to 4 write output rows 8 to 19, so
// bands with no input row in common write no common output row and need no locking.
int upscale_nearest_neighbor_bwe_mt(const upscale_params_t& params) {
  const thread_info_t capped = {params.threads->thread_group,
                                std::min(params.threads->num_threads, kMaxBands)};
  return bv::ForEachBand(__func__, &capped, params.in_desc->height, [&](bv::RowRange rows) {
    bv::upscale_nearest_neighbor_bwe_range(params, rows);
  });
}

// Moves single bytes, so that two-byte samples may lie at any stride.
void upscale_nearest_neighbor_ref(const upscale_params_t& params) {
  const image_plane_desc_t& in = *params.in_desc;
  const image_plane_desc_t& out = *params.out_desc;
  // An empty input is accepted with any output size. Without this return a width of 0 would divide
  // by zero below, and a height of 0 with a taller output would read rows that the input does not
  // have.
  if (in.width == 0 || in.height == 0) return;
  // The width alone gives the factor, as the checks have made the height grow by the same one.
  const uint32_t factor = out.width / in.width;
  const uint32_t sample_bytes = bv::SampleBytes(*params.in_layout);

  for (uint32_t c = 0; c < params.in_layout->components_per_pix; ++c) {
    for (uint32_t y = 0; y < out.height; ++y) {
      const uint8_t* from = bv::Row(bv::FirstSample(*params.in_layout, c), in.stride, y / factor);
      uint8_t* to = bv::Row(bv::FirstSample(*params.out_layout, c), out.stride, y);
      for (size_t x = 0; x < out.width; ++x) {
        for (uint32_t byte = 0; byte < sample_bytes; ++byte) {
          // The two sides step by their own bpp, which is what splits interleaved components. With
          // 16-bit pairs going to two planes at factor 2, output pixel 5 takes input pixel 2:
          // bytes 8 and 9 past the component's first sample go to bytes 10 and 11 of its plane.
          to[x * out.bpp.num + byte] = from[x / factor * in.bpp.num + byte];
        }
      }
    }
  }
}

}  // namespace

uint32_t image_plane_upscale_nearest_neighbor_get_scratch_size() { return 0; }

uint32_t image_plane_upscale_nearest_neighbor_check_in_out_res_supported(uint32_t in_width,
                                                                         uint32_t in_height,
                                                                         uint32_t out_width,
                                                                         uint32_t out_height) {
  // Accepts any output size, even one that no factor reaches, because nothing will be written.
  if (in_width == 0 || in_height == 0) return 1;
  // The factor is 64 bits wide so that the products cannot wrap: a width of 2^31 doubled stays
  // 2^32 and does not match an output width of 0.
  return std::any_of(std::begin(kFactors), std::end(kFactors), [&](uint64_t factor) {
    return in_width * factor == out_width && in_height * factor == out_height;
  });
}

int image_plane_upscale_nearest_neighbor(const image_plane_desc_t* in_desc,
                                         const upscale_pix_layout_t* in_layout,
                                         const image_plane_desc_t* out_desc,
                                         const upscale_pix_layout_t* out_layout,
                                         const scratch_info_t* scratch,
                                         const thread_info_t* threads) {
  const upscale_params_t params = {in_desc, in_layout, out_desc, out_layout, scratch, threads};
  BV_REQUIRE(check_nearest_neighbor_upscale_params(params), BV_FAILED,
             "%s: Invalid input parameters.\n", __func__);
  if (threads) return upscale_nearest_neighbor_bwe_mt(params);
  // One range over the full input height does on this thread what the bands do together.
  bv::upscale_nearest_neighbor_bwe_range(params, {0, in_desc->height});
  return BV_OK;
}

// Goes through the same checks as the vector entry, so both accept and refuse the same arguments.
int image_plane_upscale_nearest_neighbor_ref(const image_plane_desc_t* in_desc,
                                             const upscale_pix_layout_t* in_layout,
                                             const image_plane_desc_t* out_desc,
                                             const upscale_pix_layout_t* out_layout,
                                             const scratch_info_t* scratch,
                                             const thread_info_t* threads) {
  const upscale_params_t params = {in_desc, in_layout, out_desc, out_layout, scratch, threads};
  BV_REQUIRE(check_nearest_neighbor_upscale_params(params), BV_FAILED,
             "%s: Invalid input parameters.\n", __func__);
  upscale_nearest_neighbor_ref(params);
  return BV_OK;
}
