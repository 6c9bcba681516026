/*
 * Decides whether a use case may be opened and whether frames may go to the engine under it. The
 * use case checks look at the format pair and the sizes. The frame checks first find the limits
 * for the formats of the actual frames, then hold each frame against the use case and those
 * limits, and finally measure its buffer. GetFrameDmaProp and GetPadDmaProp do arithmetic that
 * relies on these results, so the checks have to run before them. Nothing is kept between calls.
 */
#include "morza/mosadma/checks.h"

#include <bit>

#include "morza/mosadma/formats.h"
#include "morza/runtime/log.h"

namespace bv::mosadma_app {
namespace {

// Of a use case's linear format.
image_fmt_t EightBitForm(image_fmt_t fmt) {
  // The luma-only form maps to luma-only, so a 10-bit frame without chroma never gains any. Other
  // formats come back unchanged, which makes the second format test in CheckImageLin a repeat of
  // the first.
  if (fmt == IMAGE_FMT_P010) return IMAGE_FMT_NV12;
  return fmt == IMAGE_FMT_P010_Y ? IMAGE_FMT_NV12_Y : fmt;
}

// The engine moves the chroma of whole tiles, which can reach past the end of a tight descriptor.
uint64_t BytesReachedByEngine(const image_fmt_desc_t& linear, const ImageLimits& limits) {
  // One of the two alignments is the tile height, whichever way the use case is aligned: 8 and 1,
  // or 2 and 8, both give 8 for NV12.
  const uint32_t tile_height = Lcm(limits.height_alignment, limits.scanline_alignment);
  const uint64_t rows = RoundUp(linear.height, tile_height);
  const image_plane_desc_t& luma = linear.planes[0];
  const bool has_chroma = image_fmt_to_luma_(linear.fmt) != linear.fmt;
  // For NV12 with height 1082, 1088 scanlines and a stride of 1920, rows is 1088 and the result is
  // 1920 * (1088 + 544) = 3133440 bytes. Chroma of 541 rows would end three rows earlier. The
  // product saturates, so a huge stride cannot wrap round to a small number that passes.
  return SaturatingProduct(luma.stride, has_chroma ? luma.scanlines + rows / 2 : rows);
}

// Unlike the mosa check, this one also measures how far the engine reaches, because whole tiles
// can run past the rows that the descriptor counts.
bool CheckImageLin(const UsecaseParams& usecase, const Features& features, const image_t& image,
                   const ImageLimits& limits) {
  const image_fmt_desc_t& desc = image.fmt_desc;
  const image_fmt_t expected = usecase.fmt_desc.linear_fmt();
  // With a P010 use case and the extended_pairs feature, P010, P010_Y, NV12 and NV12_Y pass here.
  // Whether the frame also goes with its mosa partner was settled by the pair lookup in
  // CheckImages.
  BV_REQUIRE(
      IsWholeOrLumaOf(desc.fmt, expected) ||
          (features.extended_pairs && IsWholeOrLumaOf(desc.fmt, EightBitForm(expected))),
      false,
      "%s: Provided linear image format %ld is not consistent with the usecase image format %d\n",
      __func__, desc.fmt, expected);
  BV_REQUIRE(desc.width <= usecase.width && desc.height <= usecase.height, false,
             "%s: Provided linear image resolution %lux%lu exceeds max specified during usecase "
             "initialization %lux%lu\n",
             __func__, desc.width, desc.height, usecase.width, usecase.height);
  BV_REQUIRE(limits.ImageCompatible(image), false,
             "%s: Provided linear image not compatible with the image limits\n", __func__);
  BV_REQUIRE(image_get_plane_ptr(&image, 0), false, "%s: Provided linear image has no address\n",
             __func__);
  const uint64_t reached = BytesReachedByEngine(desc, limits);
  BV_REQUIRE(reached <= image.buf_desc->size, false,
             "%s: Provided linear image buffer has %lu bytes, but the transfer needs %llu\n",
             __func__, image.buf_desc->size, reached);
  return true;
}

// Serves transfers and padding alike. It does not look at the buffer size; CheckHoldsItsFrame does
// that afterwards in both callers.
bool CheckImageMosa(const UsecaseParams& usecase, const image_t& image, const ImageLimits& limits) {
  const image_fmt_desc_t& desc = image.fmt_desc;
  const image_fmt_t expected = usecase.fmt_desc.mosa_fmt();
  BV_REQUIRE(
      IsWholeOrLumaOf(desc.fmt, expected), false,
      "%s: Provided MOSA image format %ld is not consistent with  the usecase image format %d\n",
      __func__, desc.fmt, expected);
  BV_REQUIRE(desc.width <= usecase.width && desc.height <= usecase.height, false,
             "%s: Provided MOSA image resolution %lux%lu exceeds max specified during usecase "
             "initialization %lux%lu\n",
             __func__, desc.width, desc.height, usecase.width, usecase.height);
  BV_REQUIRE(limits.ImageCompatible(image), false,
             "%s: Provided MOSA image not compatible with the image limits\n", __func__);
  BV_REQUIRE(image_get_plane_ptr(&image, 0), false, "%s: Provided MOSA image has no address\n",
             __func__);
  return true;
}

// GetFrameDmaProp gives the engine a single size, that of the mosa frame, so a linear frame of
// another size would be read or written wrongly.
bool CheckImagesMosaLinConsistent(const image_fmt_desc_t& mosa, const image_fmt_desc_t& linear) {
  BV_REQUIRE(mosa.width == linear.width && mosa.height == linear.height, false,
             "%s: Provided MOSA image resolution %lux%lu mismatches aligned linear image "
             "resolution %lux%lu\n",
             __func__, mosa.width, mosa.height, linear.width, linear.height);
  return true;
}

// The engine goes by a frame's format and size. A descriptor that no builder made, such as one from
// across the transport, can have planes that say less.
bool CheckHoldsItsFrame(const image_t& image) {
  const image_fmt_desc_t& desc = image.fmt_desc;
  const image_plane_desc_t& first = desc.planes[0];
  image_fmt_desc_t built;
  // Builds a fresh descriptor from the format and size, keeping the image's own first stride and
  // scanlines. The last plane is tight, so the result asks for no padding after it.
  const int rc = image_fmt_get_desc_(desc.fmt, desc.width, desc.height, first.stride,
                                     first.scanlines, IMAGE_LAST_PLANE_TIGHT, &built);
  // The return code comes first, since `built` may be unset after a failure. The bpp must match
  // because GetFrameDmaProp divides the stride by it.
  BV_REQUIRE(
      rc == BV_OK && first.bpp == built.planes[0].bpp && FrameSize(built) <= image.buf_desc->size,
      false, "%s: Provided image does not hold a %lux%lu frame of format %d\n", __func__,
      desc.width, desc.height, desc.fmt);
  return true;
}

}  // namespace

// The size is held against the limits just as a frame's would be, so an aligned NV12 use case
// needs a width that is a multiple of 32.
bool CheckUsecaseParams(const UsecaseParams& usecase, const ImageLimits& limits,
                        const Features& features) {
  BV_REQUIRE(IsSupportedPair(usecase.fmt_desc, features), false,
             "%s: Unsupported image format used\n", __func__);
  BV_REQUIRE(limits.ImageResCompatible(usecase.width, usecase.height), false,
             "%s: Provided resolution %lux%lu not compatible with the image format limits\n",
             __func__, usecase.width, usecase.height);
  return true;
}

// The request is compared by size alone. Its need for locked L2 cache is compared later, when the
// shared session takes the member.
bool CheckWorstUsecaseParams(const UsecaseParams& worst, const UsecaseParams& request,
                             const ImageLimits& limits, const Features& features) {
  BV_REQUIRE(CheckUsecaseParams(worst, limits, features), false, "%s: Invalid worst usecase\n",
             __func__);
  BV_REQUIRE(
      request.width <= worst.width && request.height <= worst.height, false,
      "%s: Requested usecase resolution is larger than what is specified in the worst usecase\n",
      __func__);
  return true;
}

// The limits come from the formats of the frames, not from the use case, since a luma-only or
// 8-bit frame forms a pair of its own. The lookup also refuses two frames that would each suit the
// use case but are no pair together.
bool CheckImages(const UsecaseParams& usecase, const Features& features, const image_t& linear,
                 const image_t& mosa) {
  const auto [status, limits] =
      GetImageLimitsImpl({linear.fmt_desc.fmt, mosa.fmt_desc.fmt}, usecase.unaligned, features);
  BV_REQUIRE(status == Status::kOk, false, "%s: Failed to get image limits\n", __func__);
  BV_REQUIRE(CheckImageLin(usecase, features, linear, limits), false, "%s: Invalid linear image\n",
             __func__);
  BV_REQUIRE(CheckImageMosa(usecase, mosa, limits), false, "%s: Invalid MOSA image\n", __func__);
  BV_REQUIRE(CheckImagesMosaLinConsistent(mosa.fmt_desc, linear.fmt_desc), false,
             "%s: Inconsistent MOSA and linear images\n", __func__);
  return CheckHoldsItsFrame(linear) && CheckHoldsItsFrame(mosa);
}

bool CheckPadParams(const UsecaseParams& usecase, const Features& features, const image_t& image,
                    const PaddingParams& params) {
  // Refuses zero as well, which has no bit set. The upper bound is tested in GetPadDmaProp.
  BV_REQUIRE(std::has_single_bit(params.height_alignment), false,
             "%s: Specified padding height alignment %lu is not a power of 2\n", __func__,
             params.height_alignment);
  const image_fmt_t fmt = image.fmt_desc.fmt;
  BV_REQUIRE(IsCompressed(fmt), false, "%s: Only MOSA images may be padded\n", __func__);
  const image_fmt_t linear_fmt = image_fmt_to_mosa_inv_(fmt);
  // Stricter than for transfers: neither a luma-only form nor an 8-bit form of the use case's
  // format will do.
  BV_REQUIRE(linear_fmt == usecase.fmt_desc.linear_fmt(), false,
             "%s: The linear format specified in the usecase %d must exactly match the MOSA "
             "inverse format %lu\n",
             __func__, usecase.fmt_desc.linear_fmt(), linear_fmt);
  // A luma-only frame gets this far when the use case itself is luma-only.
  BV_REQUIRE(image_fmt_to_luma_(fmt) != fmt, false,
             "%s: Only full color formats may currently be padded\n", __func__);
  const auto [status, limits] = GetImageLimitsImpl({linear_fmt, fmt}, usecase.unaligned, features);
  BV_REQUIRE(status == Status::kOk, false, "%s: Failed to get image limits\n", __func__);
  BV_REQUIRE(CheckImageMosa(usecase, image, limits), false, "%s: Invalid MOSA image\n", __func__);
  return CheckHoldsItsFrame(image);
}

}  // namespace bv::mosadma_app
