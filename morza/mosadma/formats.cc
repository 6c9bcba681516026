/*
 * Holds the tables of formats and derives from them which pairs are supported and what limits
 * their frames have. A pair is either a compressed format with its own linear form or, if the
 * engine has the feature, one of the extended pairs.
 */
#include "morza/mosadma/formats.h"

#include <algorithm>
#include <iterator>

#include "morza/runtime/log.h"

namespace bv::mosadma_app {
namespace {

// No multiple of the 48-pixel tile, so an aligned ZR10 frame can be at most 4080 wide.
constexpr uint32_t kMaxFrameSide = 4096;

// The NV21 formats share the engine codes of NV12. A compressed format needs a row here before a
// pair with it may count as supported.
constexpr MosaFormat kMosaFormats[] = {
    {IMAGE_FMT_NV12_MOSA, DMA_FMT_NV12, k8BitTile},
    {IMAGE_FMT_NV12_Y_MOSA, DMA_FMT_NV12_Y, k8BitTile},
    {IMAGE_FMT_NV21_MOSA, DMA_FMT_NV12, k8BitTile},
    {IMAGE_FMT_NV21_Y_MOSA, DMA_FMT_NV12_Y, k8BitTile},
    {IMAGE_FMT_P010_MOSA, DMA_FMT_P010, kP010Tile},
    {IMAGE_FMT_P010_Y_MOSA, DMA_FMT_P010_Y, kP010Tile},
    {IMAGE_FMT_ZR10_MOSA, DMA_FMT_ZR10, kZr10Tile},
    {IMAGE_FMT_ZR10_Y_MOSA, DMA_FMT_ZR10_Y, kZr10Tile},
};

constexpr FmtDesc kExtendedPairs[] = {
    {IMAGE_FMT_NV12, IMAGE_FMT_P010_MOSA},
    {IMAGE_FMT_NV12_Y, IMAGE_FMT_P010_Y_MOSA},
    {IMAGE_FMT_NV12, IMAGE_FMT_ZR10_MOSA},
    {IMAGE_FMT_NV12_Y, IMAGE_FMT_ZR10_Y_MOSA},
};

// A compressed format with its own linear form.
bool IsStandardPair(FmtDesc pair) {
  return IsCompressed(pair.mosa_fmt()) &&
         pair.linear_fmt() == image_fmt_to_mosa_inv_(pair.mosa_fmt());
}

}  // namespace

const MosaFormat* FindMosaFormat(image_fmt_t fmt) {
  for (const MosaFormat& format : kMosaFormats) {
    if (format.fmt == fmt) return &format;
  }
  return nullptr;
}

bool IsExtendedPair(FmtDesc pair) {
  return std::count(std::begin(kExtendedPairs), std::end(kExtendedPairs), pair) != 0;
}

bool IsSupportedPair(FmtDesc pair, const Features& features) {
  return IsStandardPair(pair) || (features.extended_pairs && IsExtendedPair(pair));
}

std::pair<Status, ImageLimits> GetImageLimitsImpl(FmtDesc pair, bool unaligned,
                                                  const Features& features) {
  BV_REQUIRE(IsSupportedPair(pair, features), std::pair(Status::kFailed, ImageLimits()),
             "%s: Unsupported format\n", __func__);
  // Relies on the pair check above, as a format without a row would give null.
  const Tile tile = FindMosaFormat(pair.mosa_fmt())->tile;
  const uint32_t sample_bytes = image_fmt_to_luma_(pair.linear_fmt()) == IMAGE_FMT_P010_Y ? 2 : 1;
  // Where the picture need not fill whole tiles, the padding of the linear frame must.
  const bool any_even_height = unaligned && features.unaligned_height;
  // Unaligned P010 with free heights gets a width and height alignment of 2, a stride alignment of
  // 64 bytes and scanlines in fours. Aligned NV12 gets 32 by 8, a stride alignment of 2 and any
  // scanlines.
  const ImageLimits limits = {
      .min_width = tile.width,
      .min_height = kMinTileRows * tile.height,
      .max_width = kMaxFrameSide,
      .max_height = kMaxFrameSide,
      .width_alignment = unaligned ? 2 : tile.width,
      .height_alignment = any_even_height ? 2 : tile.height,
      .stride_alignment = sample_bytes * (unaligned ? tile.width : 2),
      .scanline_alignment = any_even_height ? tile.height : 1,
      .buf_addr_alignment = kPageBytes,
  };
  return {Status::kOk, limits};
}

}  // namespace bv::mosadma_app
