// The user-DMA engine. It copies on its own thread's time, whenever that asks for the status.
#include "platform/include/udma.h"

#include <atomic>
#include <cstring>

#include "platform/os/control.h"

namespace {

constexpr uint32_t kStateFault = 2;

constinit thread_local udma_desc_t* pending = nullptr;  // What is left of the chain.
constinit thread_local uint32_t held_polls = 0;

void Copy(const udma_desc_t& desc) {
  if (!(desc.control & UDMA_TYPE_2D)) {
    if (uint32_t length = desc.control & UDMA_LENGTH_MASK) std::memmove(desc.dst, desc.src, length);
    return;
  }
  const auto& rect = reinterpret_cast<const udma_desc_2d_t&>(desc);
  for (size_t y = 0; rect.width != 0 && y < rect.height; ++y) {
    std::memmove(static_cast<uint8_t*>(desc.dst) + y * rect.dst_stride,
                 static_cast<const uint8_t*>(desc.src) + y * rect.src_stride, rect.width);
  }
}

void WalkChain() {
  while (udma_desc_t* desc = pending) {
    Copy(*desc);
    pending = desc->next;  // Once it is done, the descriptor is its owner's again.
    std::atomic_ref(desc->control).fetch_or(UDMA_DONE, std::memory_order_release);
  }
}

uint32_t Status() {
  if (standin::Fails(standin::Call::kUserDmaStatus)) return kStateFault;
  return pending ? UDMA_STATE_RUNNING : UDMA_STATE_IDLE;
}

}  // namespace

void standin::HoldUserDma(uint32_t polls) { held_polls = polls; }

// The engine shares its thread's view of memory, so only the compiler has to keep the order.
void udma_release_barrier() { std::atomic_signal_fence(std::memory_order_release); }

void udma_start(udma_desc_t* first) { pending = first; }

void udma_link(udma_desc_t* last, udma_desc_t* first) {
  last->next = first;
  if (!pending) pending = first;
}

uint32_t udma_poll() {
  if (held_polls > 0) {
    --held_polls;
  } else {
    WalkChain();
  }
  return Status();
}

uint32_t udma_wait() {
  WalkChain();
  return Status();
}
