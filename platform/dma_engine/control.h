// What tests may ask of the DMA engine stand-in. Its opens, closes, transfers (padding included)
// and votes fail on demand through standin::Fail. The library never includes this.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/include/mosadma.h"
#include "platform/os/control.h"

namespace standin {

struct DmaCall {
  enum Entry { kOpen, kClose, kDecode, kEncode, kPad, kVote } entry;
  DmaFrameProps props;  // Of an open, its first record. The older entries fill only `base`.
  uint32_t vote_a, vote_b;
};

// Reports each call, failed ones included, to `sink`, one at a time. Null ends that.
MORZA_API void SetDmaCallSink(std::function<void(const DmaCall&)> sink);

// The sessions that have been opened and not closed. They take nothing from the system's heap.
MORZA_API size_t LiveDmaSessions();

// Sets the size of the scratch buffer that the engine asks for, 8192 bytes until then.
MORZA_API void SetDmaConfigBytes(uint32_t bytes);

}  // namespace standin
