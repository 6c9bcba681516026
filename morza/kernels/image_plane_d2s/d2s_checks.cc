/*
 * Holds the size, format and address tests that the depth-to-space kernels run before touching
 * pixels. check_valid_in_out_plane_desc goes first, because the size and address checks take
 * descriptors by reference and read them without a null test. CheckInterleavedSizes then derives
 * the factor from the widths and holds the heights to it.
 */
#include "morza/kernels/image_plane_d2s/d2s_checks.h"

#include "morza/kernels/image_plane_pack/image_plane_pack.h"
#include "morza/runtime/log.h"

namespace bv::depth_to_space {
namespace {

bool check_d2s_factor_valid_width(uint32_t in, uint32_t out, uint32_t factor) {
  // The factor comes from a truncating division, so multiplying back exposes a remainder: 7 over 3
  // gives 2, and 2 × 3 is not 7. A factor of 0 fails too, as the input width is not 0 here.
  BV_REQUIRE(factor * out == in, false,
             "%s: Invalid Non-integral d2s_factor for in width %lu and out width %lu\n", __func__,
             in, out);
  // An output row must hold whole blocks. Widths 12 and 6 give factor 2 and three blocks, but 6
  // and 3 also give 2 and are refused.
  BV_REQUIRE(IsMultiple(out, factor), false, "%s: In width %lu must be divisible by %lu\n",
             __func__, in, uint64_t{factor} * factor);
  return true;
}

bool check_d2s_factor_valid_height(uint32_t in, uint32_t out, uint32_t factor) {
  // In 32 bits, 2^31 rows times 2 would wrap to 0 and match an empty output.
  BV_REQUIRE(uint64_t{in} * factor == out, false,
             "%s: Invalid height dimensions in %lu and out %lu for inferred d2s_factor %lu\n",
             __func__, in, out, factor);
  return true;
}

}  // namespace

bool check_valid_plane_desc(const image_plane_desc_t* desc) {
  if (!CheckWholePixels(__func__, desc)) return false;
  BV_REQUIRE(image_plane_pack_query_bpp_in_supported(desc->bpp.num), false,
             "%s: Unsupported bpp %lu.\n", __func__, desc->bpp.num);
  return true;
}

bool check_valid_in_out_plane_desc(const image_plane_desc_t* in, const image_plane_desc_t* out,
                                   bool bpp_may_differ) {
  // Both descriptors must pass before their element sizes are read below.
  if (!check_valid_plane_desc(in) || !check_valid_plane_desc(out)) return false;
  BV_REQUIRE(bpp_may_differ || in->bpp.num == out->bpp.num, false,
             "%s: Invalid bpp, input bpp %lu and output bpp %lu may not differ\n", __func__,
             in->bpp.num, out->bpp.num);
  return true;
}

bool CheckInterleavedSizes(const image_plane_desc_t& in, const image_plane_desc_t& out) {
  // Without columns there is no factor to infer, so the heights are not compared.
  if (in.width == 0) return true;
  const uint32_t factor = InterleavedFactor(in, out);
  if (!check_d2s_factor_valid_width(in.width, out.width, factor)) return false;
  if (!check_d2s_factor_valid_height(in.height, out.height, factor)) return false;
  // A 16 × 1 input and a 4 × 4 output agree on factor 4, pass both size checks and are refused
  // here.
  BV_REQUIRE(factor <= kMaxInterleavedFactor, false, "%s: Unsupported inferred d2s factor %lu\n",
             "check_valid_in_out_plane_desc", factor);
  return true;
}

bool check_valid_plane_ptr(const void* plane, const image_plane_desc_t& desc) {
  BV_REQUIRE(plane, false, "%s: Received NULL plane ptr\n", __func__);
  // With elements of 2 bytes an odd address is refused.
  BV_REQUIRE(IsAligned(plane, desc.bpp.num), false, "%s: Received unaligned plane ptr %p\n",
             __func__, plane);
  return true;
}

}  // namespace bv::depth_to_space
