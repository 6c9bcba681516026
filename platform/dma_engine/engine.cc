// The engine's entries and its sessions.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "platform/dma_engine/control.h"
#include "platform/dma_engine/frame.h"
#include "platform/os/sink.h"

using standin::Call;
using standin::DmaCall;
namespace dma = standin::dma;

namespace {

// Atomic because it is read and replaced without a lock. The opens below ignore the scratch buffer
// and its size, so this value changes only what callers are told to allocate.
std::atomic<uint32_t> config_bytes = 8192;

// All that a session knows is its largest frame.
struct Session {
  uint16_t width, height;
};

// A handle is a serial number, so one that has been closed is refused ever after.
class Sessions {
 public:
  // The serial is incremented before use, so the first handle is 1 and none is null, which is what
  // a failed open returns. A handle is a key for the map and must not be dereferenced.
  void* Add(Session session) {
    const std::lock_guard lock(mutex_);
    return open_.emplace(reinterpret_cast<void*>(++serial_), session).first->first;
  }

  bool Remove(void* handle) {
    const std::lock_guard lock(mutex_);
    return open_.erase(handle) != 0;
  }

  // Returns a copy made under the lock, so the caller's limits stay valid even if another thread
  // closes the session straight afterwards.
  std::optional<Session> Find(void* handle) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(handle);
    return found == open_.end() ? std::nullopt : std::optional(found->second);
  }

  size_t Count() {
    const std::lock_guard lock(mutex_);
    return open_.size();
  }

 private:
  std::mutex mutex_;
  std::map<void*, Session> open_;
  uintptr_t serial_ = 0;
};

Sessions sessions;

// Reports the call, and says whether tests let it go ahead.
bool Admit(Call kind, const DmaCall& call) {
  // Sent before the check for a demanded failure, so that a call which is about to fail still
  // reaches the sink.
  standin::Sink<DmaCall>::Send([&] { return call; });
  return !standin::Fails(kind);
}

int32_t ResultOf(bool succeeded) { return succeeded ? DMA_SUCCESS : DMA_EFAILED; }

void* Open(const DmaFrameProps& decode, const DmaFrameProps& encode) {
  if (!Admit(Call::kDmaOpen, {DmaCall::kOpen, decode})) return nullptr;
  if (!dma::DescribesFrame(decode.base) || !dma::DescribesFrame(encode.base)) return nullptr;
  // Each dimension takes its own maximum: opening with 1920x1088 and 1088x1920 admits frames up to
  // 1920x1920.
  return sessions.Add({std::max(decode.base.width, encode.base.width),
                       std::max(decode.base.height, encode.base.height)});
}

int32_t Transfer(DmaCall::Entry entry, bool (*move)(const DmaFrameProps&), void* handle,
                 const DmaFrameProps& props) {
  if (!Admit(Call::kDmaTransfer, {entry, props})) return DMA_EFAILED;
  const DmaBaseProps& frame = props.base;
  const std::optional<Session> session = sessions.Find(handle);
  // The order matters. The session must exist before its limits are read, and DescribesFrame must
  // accept the record before `move` runs, because the frame functions look up the format without
  // checking for an unknown one.
  return ResultOf(session && frame.width <= session->width && frame.height <= session->height &&
                  frame.src && frame.dst && dma::DescribesFrame(frame) && move(props));
}

// Eight rows of 16-bit samples and their chroma: no format needs more at the same width.
uint32_t LockedBytes(const DmaBaseProps& props) {
  // Eight luma rows bring four chroma rows of equal width, hence 12. A width of 1920 needs 1920 *
  // 2 * 12 = 46080 bytes with chroma and 30720 without.
  return props.width * sizeof(uint16_t) * (dma::HasChroma(props.format) ? 12 : 8);
}

}  // namespace

uint32_t u32DmaApp3_GetConfigBuffSize() { return config_bytes; }

uint32_t nDmaApp3_RequiredLockedL2(const DmaFrameProps* decode, const DmaFrameProps* encode) {
  return std::max(LockedBytes(decode->base), LockedBytes(encode->base));
}

void* vpDmaApp3_open(const DmaFrameProps* decode, const DmaFrameProps* encode, void* /*scratch*/,
                     uint32_t /*scratch_size*/) {
  return Open(*decode, *encode);
}

int32_t nDmaApp3_close(void* handle) {
  // A close that is failed on demand stops before Remove, so its session stays open and is still
  // counted. Closing an unknown or already closed handle fails too.
  return ResultOf(Admit(Call::kDmaClose, {DmaCall::kClose}) && sessions.Remove(handle));
}

int32_t nDmaApp3_decode(void* handle, const DmaFrameProps* frame) {
  return Transfer(DmaCall::kDecode, dma::Decode, handle, *frame);
}

int32_t nDmaApp3_encode(void* handle, const DmaFrameProps* frame) {
  return Transfer(DmaCall::kEncode, dma::Encode, handle, *frame);
}

int32_t nDmaApp3_memcpy(void* handle, const DmaFrameProps* frame) {
  return Transfer(DmaCall::kPad, dma::Pad, handle, *frame);
}

int32_t nDmaApp3_voteforClkBW(void* handle, uint32_t vote_a, uint32_t vote_b) {
  // The votes are only reported. Beyond that, the call just needs a handle that is still open.
  return ResultOf(Admit(Call::kDmaVote, {DmaCall::kVote, {}, vote_a, vote_b}) &&
                  sessions.Find(handle));
}

void* vpDmaApp2_open(const DmaBaseProps* decode, const DmaBaseProps* encode) {
  // The older records are wrapped as the `base` of a new one, with the other members left at their
  // defaults, so both generations share one path and one table of sessions.
  return Open({*decode}, {*encode});
}

int32_t nDmaApp2_close(void* handle) { return nDmaApp3_close(handle); }

int32_t nDmaApp2_decode(void* handle, const DmaBaseProps* frame) {
  return Transfer(DmaCall::kDecode, dma::Decode, handle, {*frame});
}

int32_t nDmaApp2_encode(void* handle, const DmaBaseProps* frame) {
  return Transfer(DmaCall::kEncode, dma::Encode, handle, {*frame});
}

void standin::SetDmaCallSink(std::function<void(const DmaCall&)> sink) {
  Sink<DmaCall>::Set(std::move(sink));
}

size_t standin::LiveDmaSessions() { return sessions.Count(); }

void standin::SetDmaConfigBytes(uint32_t bytes) { config_bytes = bytes; }
