/*
 * Narrows one plane of a 16-bit frame to 8 bits, describing both sides as rows of single samples
 * so that luma and interleaved chroma take the same path.
 */
#include "morza/engine/planes.h"

#include "morza/kernels/image_plane_downshift/image_plane_downshift.h"

namespace bv {
namespace {

// A plane as rows of single samples, which is how the downshift sees interleaved chroma.
image_plane_desc_t SamplesOf(const image_t& image, uint32_t plane, uint32_t sample_bytes) {
  image_plane_desc_t desc = image.fmt_desc.planes[plane];
  // In a P010 frame 1920 wide, chroma has 960 pairs of 4 bytes, so 3840 / 2 = 1920 samples. The
  // NV12 side gives 960 × 2 / 1 = 1920 as well, so the widths agree.
  desc.width = ByteWidth(desc) / sample_bytes;
  desc.bpp = {sample_bytes, 1};
  return desc;
}

}  // namespace

int DownshiftPlane(const image_t& in, const image_t& out, uint32_t plane,
                   const thread_info_t* threads) {
  constexpr uint32_t kShift = 0;
  constexpr bool kKeepLowByte = false;
  const image_plane_desc_t in_desc = SamplesOf(in, plane, sizeof(uint16_t));
  const image_plane_desc_t out_desc = SamplesOf(out, plane, sizeof(uint8_t));
  const uint8_t* from = image_get_plane_ptr(&in, plane);
  uint8_t* to = image_get_plane_ptr(&out, plane);
  if (!threads)
    return image_plane_downshift_ref(&in_desc, from, &out_desc, to, kShift, kKeepLowByte);
  return image_plane_downshift(&in_desc, from, &out_desc, to, kShift, kKeepLowByte, threads);
}

}  // namespace bv
