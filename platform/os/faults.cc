// The orders that tests give, and the entries that answer by them.
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/os/control.h"

namespace standin {
namespace {

// Holds one order at a time next to the call counts. Apart from start-up, it is touched only with
// the mutex held.
struct Orders {
  std::array<uint32_t, static_cast<size_t>(Call::kCount)> calls = {};
  Call failing = Call::kAny;
  uint32_t to_pass = 0;
  uint32_t to_fail = 0;
  uint32_t failed = 0;
};

// Lies outside uint8_t, so SetVectorContexts can order any count, 0 included.
constexpr int kNoOverride = -1;

// All constant-initialised, so they serve other libraries' load-time initialisers.
constinit std::mutex mutex;
constinit Orders orders;
constinit std::atomic<uint32_t> absent_entries = 0;
constinit std::atomic<int> vector_contexts = kNoOverride;

int UsableCpus() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  // The upper bound keeps the count within the one byte that tavos_bwe_get_units gives it.
  return std::clamp(CPU_COUNT(&cpus), 1, UINT8_MAX);
}

}  // namespace

// Leaves the counts alone. With `after` 2 and `times` 1, two matching calls pass, the third fails
// and later ones pass again. A `times` of 0 withdraws the order.
void Fail(Call call, uint32_t after, uint32_t times) {
  const std::lock_guard lock(mutex);
  orders.failing = call;
  orders.to_pass = after;
  orders.to_fail = times;
}

uint32_t FailedCalls() {
  const std::lock_guard lock(mutex);
  return orders.failed;
}

uint32_t CallCount(Call call) {
  const std::lock_guard lock(mutex);
  return orders.calls[static_cast<size_t>(call)];
}

bool Fails(Call call) {
  const std::lock_guard lock(mutex);
  ++orders.calls[static_cast<size_t>(call)];
  // A caller must name a specific kind, since kAny itself would be counted twice here.
  ++orders.calls[static_cast<size_t>(Call::kAny)];
  if (orders.to_fail == 0 || (orders.failing != call && orders.failing != Call::kAny)) return false;
  if (orders.to_pass > 0) {
    --orders.to_pass;
    return false;
  }
  --orders.to_fail;
  ++orders.failed;
  return true;
}

void SetPresent(kel_entry_t entry, bool present) {
  if (present) {
    // An atomic read-modify-write, so the mutex is not needed. The shift requires entries below
    // 32.
    absent_entries &= ~(1u << entry);
  } else {
    absent_entries |= 1u << entry;
  }
}

void SetVectorContexts(uint8_t count) { vector_contexts = count; }

void Reset() {
  const std::lock_guard lock(mutex);
  orders = {};
  absent_entries = 0;
  vector_contexts = kNoOverride;
  // Runs with the mutex held, so HoldUserDma must not call Fails, which would lock it again.
  HoldUserDma(0);
}

}  // namespace standin

bool KEL_is_present(kel_entry_t entry) { return (standin::absent_entries & 1u << entry) == 0; }

int tavos_bwe_get_units() {
  // Scratch is sized by one query and laid out by another, so the answer must never change.
  static const int cpus = standin::UsableCpus();
  const int ordered = standin::vector_contexts;
  const int count = ordered == standin::kNoOverride ? cpus : ordered;
  // The same count goes into both of the low bytes: 8 gives 0x0808.
  return count << 8 | count;
}
