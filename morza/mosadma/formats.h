// The formats that the engine converts, and what it asks of their frames.
#pragma once

#include <cstdint>
#include <utility>

#include "morza/image/limits.h"
#include "morza/mosadma/types.h"
#include "platform/include/mosadma.h"

namespace bv::mosadma_app {

// The engine moves whole tiles of pixels.
struct Tile {
  uint32_t width, height;
};

constexpr Tile k8BitTile = {32, 8};
constexpr Tile kP010Tile = {32, 4};
constexpr Tile kZr10Tile = {48, 4};

// A frame is at least one tile wide, and this many high.
constexpr uint32_t kMinTileRows = 2;

struct MosaFormat {
  image_fmt_t fmt;
  DmaFormat code;
  Tile tile;
};

// Null unless `fmt` is compressed.
const MosaFormat* FindMosaFormat(image_fmt_t fmt);

// Whether it pairs an 8-bit linear format with a 10-bit compressed one.
bool IsExtendedPair(FmtDesc pair);
bool IsSupportedPair(FmtDesc pair, const Features& features);

// An unsupported pair fails, with the default limits.
std::pair<Status, ImageLimits> GetImageLimitsImpl(FmtDesc pair, bool unaligned,
                                                  const Features& features);

}  // namespace bv::mosadma_app
