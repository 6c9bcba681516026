#pragma once

#include "platform/host/frame.h"

namespace host {

// A session with the DMA engine. It stands for the video decoder and the display, which on the
// device produce and consume compressed frames.
class MosaCodec {
 public:
  static constexpr Size kTile = {32, 8};

  explicit MosaCodec(Size largest);
  MosaCodec(const MosaCodec&) = delete;
  MosaCodec& operator=(const MosaCodec&) = delete;
  ~MosaCodec();

  void Encode(const Frame& frame, void* compressed) const;
  void Decode(const void* compressed, Frame& frame) const;

 private:
  void* handle_;
};

}  // namespace host
