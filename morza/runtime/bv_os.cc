#include "morza/runtime/bv_os.h"

#include <cstring>
#include <span>
#include <utility>

#include "morza/runtime/heap.h"
#include "morza/runtime/status.h"

namespace {

// The pauses, in cycles, after each failed attempt: first a ramp, then a plateau of equal ones.
struct Backoff {
  std::span<const uint8_t> ramp;
  uint8_t plateau;
};

constexpr int kPlateauRounds = 200;
constexpr uint8_t kShortRamp[] = {1, 3, 7, 15, 31, 63, 127};
constexpr uint8_t kLongRamp[] = {1, 3, 7, 15, 31, 63, 127, 127, 255};
constexpr Backoff kAdaptiveBackoff = {kShortRamp, 255};
constexpr Backoff kFutexMutexBackoff = {kLongRamp, 128};
constexpr Backoff kSpinLockBackoff = {kLongRamp, 255};

// Returns whether an attempt succeeded before the pauses ran out.
template <class Attempt>
bool Spin(const Backoff& backoff, Attempt attempt) {
  for (const uint8_t pause : backoff.ramp) {
    if (attempt()) return true;
    tavos_pause(pause);
  }
  for (int round = 0; round < kPlateauRounds; ++round) {
    if (attempt()) return true;
    tavos_pause(backoff.plateau);
  }
  return false;
}

template <class Object>
int SpinThenBlock(Object* object, int (*try_take)(Object*), void (*take)(Object*)) {
  if (!Spin(kAdaptiveBackoff, [&] { return try_take(object) == TAVOS_EOK; })) take(object);
  return BV_OK;
}

// Returns the value that the word had.
uint32_t CompareAndSwap(uint32_t& word, uint32_t expected, uint32_t desired) {
  std::atomic_ref(word).compare_exchange_strong(expected, desired);
  return expected;
}

bool TryLock(uint32_t& word) {
  return CompareAndSwap(word, BV_LOCK_FREE, BV_LOCK_HELD) == BV_LOCK_FREE;
}

tavos_thread_attr_t ToSystemAttr(const bv_thread_attr_t* attr) {
  if (!attr) return {.join_mode = TAVOS_THREAD_JOINABLE};
  tavos_thread_attr_t system;
  if (attr->priority) system.priority = static_cast<uint16_t>(attr->priority);
  if (attr->stack_size) system.stack_size = attr->stack_size;
  if (attr->stack_addr) system.stack_addr = attr->stack_addr;
  std::memcpy(system.name, attr->name, strnlen(attr->name, sizeof system.name - 1));
  const auto mode = static_cast<tavos_join_mode_t>(static_cast<uint16_t>(attr->joinable));
  if (mode == TAVOS_THREAD_JOINABLE || mode == TAVOS_THREAD_DETACHED) system.join_mode = mode;
  return system;
}

}  // namespace

int bv_gmutex_impl_init(bv_gmutex_t* mutex, const bv_gmutex_attr_t* attr) {
  if (!mutex) return BV_FAILED;
  switch (attr ? attr->type : BV_GMUTEX_PLAIN) {
    case BV_GMUTEX_PLAIN:
      *mutex = {
          {}, tavos_mutex_lock, tavos_mutex_try_lock, tavos_mutex_unlock, tavos_mutex_destroy};
      tavos_mutex_init(&mutex->mutex);
      return BV_OK;
    case BV_GMUTEX_RECURSIVE:
      *mutex = {
          {}, tavos_rmutex_lock, tavos_rmutex_try_lock, tavos_rmutex_unlock, tavos_rmutex_destroy};
      tavos_rmutex_init(&mutex->mutex);
      return BV_OK;
    case BV_GMUTEX_PRIORITY_INHERITING:
      *mutex = {{},
                tavos_pimutex_lock,
                tavos_pimutex_try_lock,
                tavos_pimutex_unlock,
                tavos_pimutex_destroy};
      tavos_pimutex_init(&mutex->mutex);
      return BV_OK;
    default:
      return BV_FAILED;
  }
}

int bv_mutex_impl_lock_adaptive_spin(tavos_mutex_t* mutex) {
  return SpinThenBlock(mutex, tavos_mutex_try_lock, tavos_mutex_lock);
}

int bv_gmutex_impl_lock_adaptive_spin(bv_gmutex_t* mutex) {
  return SpinThenBlock(&mutex->mutex, mutex->try_lock, mutex->lock);
}

int bv_sem_impl_down_adaptive_spin(tavos_sem_t* sem) {
  return SpinThenBlock(sem, tavos_sem_try_down, tavos_sem_down);
}

int bv_fsem_impl_down_main_(bv_fsem_t* sem) {
  const auto attempt = [&] { return bv_fsem_try_down(sem); };
  if (Spin(kAdaptiveBackoff, attempt) || attempt()) return BV_OK;

  const std::atomic_ref waiters(sem->waiters);
  ++waiters;
  do {
    tavos_futex_wait(&sem->count, 0);
  } while (!attempt());
  --waiters;
  return BV_OK;
}

int bv_fmutex_impl_lock_main_(bv_fmutex_t* mutex) {
  uint32_t& word = mutex->word;
  if (Spin(kFutexMutexBackoff, [&] { return TryLock(word); })) return BV_OK;

  // A thread that may have slept takes the lock as contended: it cannot know that it was the last.
  for (uint32_t seen = CompareAndSwap(word, BV_LOCK_FREE, BV_LOCK_HELD); seen != BV_LOCK_FREE;
       seen = CompareAndSwap(word, BV_LOCK_FREE, BV_LOCK_CONTENDED)) {
    if (seen == BV_LOCK_CONTENDED ||
        CompareAndSwap(word, BV_LOCK_HELD, BV_LOCK_CONTENDED) != BV_LOCK_FREE) {
      tavos_futex_wait(&word, BV_LOCK_CONTENDED);
    }
  }
  return BV_OK;
}

void bv_fspin_lock_impl_acquire_main_(bv_fspin_lock_t* lock) {
  if (Spin(kSpinLockBackoff, [&] { return TryLock(lock->word); })) return;
  while (!TryLock(lock->word)) tavos_pause(kSpinLockBackoff.plateau);
}

int bv_thread_impl_create(tavos_thread_t* tid, const bv_thread_attr_t* attr,
                          tavos_thread_entry_t entry, void* arg) {
  if (!tid || !entry) return BV_FAILED;
  const tavos_thread_attr_t system = ToSystemAttr(attr);
  return tavos_thread_create(tid, &system, entry, arg);
}

int bv_thread_impl_join(tavos_thread_t tid, int* status) {
  tavos_thread_join(tid, status);
  return BV_OK;
}

int bv_threadx_impl_create(bv_threadx_t* thread, bv_thread_attr_t* attr, tavos_thread_entry_t entry,
                           void* arg) {
  if (!thread) return BV_FAILED;
  thread->stack = nullptr;
  bv_thread_attr_t defaults = {.joinable = TAVOS_THREAD_JOINABLE};
  if (!attr) attr = &defaults;
  if (attr->joinable != TAVOS_THREAD_JOINABLE) return BV_THREAD_NOT_JOINABLE;

  const uint32_t size = attr->stack_size ? attr->stack_size : BV_THREAD_DEFAULT_STACK_SIZE;
  if (size % BV_THREAD_STACK_ALIGN != 0) return BV_FAILED;
  thread->stack = bv::HeapAlloc(size, BV_THREAD_STACK_ALIGN);
  if (!thread->stack) return BV_FAILED;
  attr->stack_addr = thread->stack;
  attr->stack_size = size;

  const int rc = bv_thread_impl_create(&thread->tid, attr, entry, arg);
  if (rc != BV_OK) bv::HeapFree(std::exchange(thread->stack, nullptr));
  return rc;
}

int bv_threadx_impl_join(bv_threadx_t* thread, int* status) {
  if (!thread) return BV_OK;
  bv_thread_impl_join(thread->tid, status);
  bv::HeapFree(std::exchange(thread->stack, nullptr));
  return BV_OK;
}
