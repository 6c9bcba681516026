#include "morza/kernels/image_plane_d2s/d2s_checks.h"

#include "morza/kernels/image_plane_pack/image_plane_pack.h"
#include "morza/runtime/log.h"

namespace bv::depth_to_space {
namespace {

bool check_valid_plane_desc(const image_plane_desc_t* desc) {
  if (!CheckWholePixels(__func__, desc)) return false;
  BV_REQUIRE(image_plane_pack_query_bpp_in_supported(desc->bpp.num), false,
             "%s: Unsupported bpp %lu.\n", __func__, desc->bpp.num);
  return true;
}

}  // namespace

bool check_valid_in_out_plane_desc(const image_plane_desc_t* in, const image_plane_desc_t* out) {
  if (!check_valid_plane_desc(in) || !check_valid_plane_desc(out)) return false;
  BV_REQUIRE(in->bpp.num == out->bpp.num, false,
             "%s: Invalid bpp, input bpp %lu and output bpp %lu may not differ\n", __func__,
             in->bpp.num, out->bpp.num);
  return true;
}

}  // namespace bv::depth_to_space
