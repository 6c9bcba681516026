/*
 * Wraps a session of the DMA engine that converts frames between padded NV12 and the compressed
 * layout. Both directions describe the linear frame through the same helper, and differ only in
 * which side is the source and which the destination.
 */
#include "platform/host/mosa_codec.h"

#include "morza/image/format.h"
#include "platform/host/error.h"
#include "platform/include/mosadma.h"

namespace host {
namespace {

DmaFrameProps PropsOf(Size size) {
  DmaFrameProps props = {};
  props.base.width = bv::RoundUp(size.width, MosaCodec::kTile.width);
  props.base.height = bv::RoundUp(size.height, MosaCodec::kTile.height);
  props.base.format = DMA_FMT_NV12;
  return props;
}

DmaFrameProps Transfer(const Frame& linear, const void* src, void* dst) {
  DmaFrameProps props = PropsOf(linear.size());
  props.base.src = src;
  props.base.dst = dst;
  props.base.stride = props.linear_stride = linear.stride();
  // The frame pads its height to the same tile height, so this comes to 0: a height of 1082 gives
  // 1088 scanlines and 1088 here.
  props.base.extra_rows = linear.scanlines() - props.base.height;
  props.linear_format = IMAGE_FMT_NV12;
  return props;
}

}  // namespace

MosaCodec::MosaCodec(Size largest) {
  const DmaFrameProps props = PropsOf(largest);
  handle_ = vpDmaApp3_open(&props, &props, nullptr, 0);
  if (!handle_) Fail("the DMA engine cannot be opened");
}

// A constructor that fails never leads here, so the handle is not null.
MosaCodec::~MosaCodec() { nDmaApp3_close(handle_); }

void MosaCodec::Encode(const Frame& frame, void* compressed) const {
  const DmaFrameProps props = Transfer(frame, frame.luma(), compressed);
  if (nDmaApp3_encode(handle_, &props) != DMA_SUCCESS) Fail("the DMA engine failed to encode");
}

void MosaCodec::Decode(const void* compressed, Frame& frame) const {
  const DmaFrameProps props = Transfer(frame, compressed, frame.luma());
  if (nDmaApp3_decode(handle_, &props) != DMA_SUCCESS) Fail("the DMA engine failed to decode");
}

}  // namespace host
