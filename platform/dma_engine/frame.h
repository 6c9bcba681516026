// The stand-in's compressed frame: plain rows in the luma and chroma sub-planes, metadata of zeros,
// and no header. Nothing is lost, and any bytes decode.
#pragma once

#include "platform/include/mosadma.h"

namespace standin::dma {

// Whether the format is known and the size is a whole number of its tiles.
bool DescribesFrame(const DmaBaseProps& props);
bool HasChroma(DmaFormat format);

// These take a record that describes a frame and has both addresses. They return false, with
// nothing written, when the rest of it does not fit that frame.
bool Encode(const DmaFrameProps& props);
bool Decode(const DmaFrameProps& props);
// Repeats the last row of each plane.
bool Pad(const DmaFrameProps& props);

}  // namespace standin::dma
