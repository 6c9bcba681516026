// Locks, semaphores and threads over the operating system. Every wait spins with a growing pause
// before it blocks, so a short one never reaches the scheduler.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/include/export.h"
#include "platform/include/tavos.h"

enum bv_gmutex_type_t : uint32_t {
  BV_GMUTEX_PLAIN = 0,
  BV_GMUTEX_RECURSIVE = 1,
  BV_GMUTEX_PRIORITY_INHERITING = 2,
};

struct bv_gmutex_attr_t {
  uint32_t type;  // A bv_gmutex_type_t.
};

// A mutex whose kind is chosen at initialisation. Its operations take `&mutex`.
struct bv_gmutex_t {
  tavos_mutex_t mutex;
  void (*lock)(tavos_mutex_t*);
  int (*try_lock)(tavos_mutex_t*);
  void (*unlock)(tavos_mutex_t*);
  void (*destroy)(tavos_mutex_t*);
};

constexpr uint32_t BV_LOCK_FREE = 0;
constexpr uint32_t BV_LOCK_HELD = 1;
constexpr uint32_t BV_LOCK_CONTENDED = 2;  // Held, and threads may be asleep on the word.

// A mutex on a futex word. Its holder releases it by exchanging the word for BV_LOCK_FREE, and
// wakes one sleeper if it was BV_LOCK_CONTENDED.
struct bv_fmutex_t {
  uint32_t word;
};

// A lock that never sleeps. Its holder releases it by storing BV_LOCK_FREE.
struct bv_fspin_lock_t {
  uint32_t word;
};

// A counting semaphore on a futex word. Starts as all zeros.
struct bv_fsem_t {
  uint32_t count;
  uint32_t waiters;  // Threads that are asleep or about to be.
};

// A field that is zero or empty keeps the system's default.
struct bv_thread_attr_t {
  uint32_t priority;
  char name[TAVOS_THREAD_NAME_SIZE];
  void* stack_addr;
  uint32_t stack_size;
  uint32_t joinable;  // A tavos_join_mode_t.
};

constexpr uint32_t BV_THREAD_DEFAULT_STACK_SIZE = 32768;
constexpr uint32_t BV_THREAD_STACK_ALIGN = 8;
constexpr int BV_THREAD_NOT_JOINABLE = -1;

// A thread that owns its stack.
struct bv_threadx_t {
  tavos_thread_t tid;
  void* stack;
};

extern "C" {

// Fails, with `mutex` untouched, for an unknown type. A null `attr` asks for a plain mutex.
MORZA_API int bv_gmutex_impl_init(bv_gmutex_t* mutex, const bv_gmutex_attr_t* attr);

// Each returns once it holds the lock or one unit of the semaphore. None can fail.
MORZA_API int bv_mutex_impl_lock_adaptive_spin(tavos_mutex_t* mutex);
MORZA_API int bv_gmutex_impl_lock_adaptive_spin(bv_gmutex_t* mutex);
MORZA_API int bv_fmutex_impl_lock_main_(bv_fmutex_t* mutex);
MORZA_API void bv_fspin_lock_impl_acquire_main_(bv_fspin_lock_t* lock);
MORZA_API int bv_sem_impl_down_adaptive_spin(tavos_sem_t* sem);
MORZA_API int bv_fsem_impl_down_main_(bv_fsem_t* sem);

// Starts a thread and returns the system's result. A null `attr` asks for a joinable one.
MORZA_API int bv_thread_impl_create(tavos_thread_t* tid, const bv_thread_attr_t* attr,
                                    tavos_thread_entry_t entry, void* arg);
// Waits for the thread to end. `status` may be null. Always succeeds.
MORZA_API int bv_thread_impl_join(tavos_thread_t tid, int* status);

// Starts a thread on a stack from the heap, whose address and size it writes into `attr` (which may
// be null). Returns BV_THREAD_NOT_JOINABLE unless `attr` asks for a joinable thread, BV_FAILED
// when there is no such stack, and otherwise the system's result.
MORZA_API int bv_threadx_impl_create(bv_threadx_t* thread, bv_thread_attr_t* attr,
                                     tavos_thread_entry_t entry, void* arg);
// Waits for the thread to end and frees its stack. Always succeeds.
MORZA_API int bv_threadx_impl_join(bv_threadx_t* thread, int* status);

}  // extern "C"

// The semaphore's accesses are all sequentially consistent: a post raises `count` and then reads
// `waiters`, a sleeper does the reverse, and at least one of the two must see the other.

// Takes one unit if there is one.
inline bool bv_fsem_try_down(bv_fsem_t* sem) {
  const std::atomic_ref count(sem->count);
  for (uint32_t seen = count.load(); seen != 0;) {
    if (count.compare_exchange_weak(seen, seen - 1)) return true;
  }
  return false;
}

inline void bv_fsem_down(bv_fsem_t* sem) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (bv_fsem_try_down(sem)) return;
  }
  bv_fsem_impl_down_main_(sem);
}

inline void bv_fsem_post(bv_fsem_t* sem) {
  ++std::atomic_ref(sem->count);
  if (std::atomic_ref(sem->waiters).load() != 0) tavos_futex_wake(&sem->count, 1);
}

namespace bv {

// Holds a plain mutex for its scope.
class [[nodiscard]] MutexLock {
 public:
  explicit MutexLock(tavos_mutex_t& mutex) : mutex_(mutex) { tavos_mutex_lock(&mutex_); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() { tavos_mutex_unlock(&mutex_); }

 private:
  tavos_mutex_t& mutex_;
};

}  // namespace bv
