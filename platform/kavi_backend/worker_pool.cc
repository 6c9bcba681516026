#include "platform/kavi_backend/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/include/tavos.h"

namespace kavi {
namespace {

// With the caller, that makes eight threads.
constexpr int kMaxWorkers = 7;

class Pool {
 public:
  bool Acquire() {
    const std::lock_guard lock(mutex_);
    if (users_ == 0 && !Start()) return false;
    ++users_;
    return true;
  }

  void Release() {
    const std::lock_guard lock(mutex_);
    if (--users_ == 0) Stop();
  }

  void Run(uint32_t count, bv::FunctionRef<void(uint32_t)> task) {
    const std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    const std::atomic_ref unfinished(unfinished_);
    unfinished = count;
    unclaimed_ = count;
    if (count > 1) WakeWorkers(count - 1);
    RunTasks();
    // For the tasks, not for the workers: one that wakes late delays nobody.
    while (const uint32_t seen = unfinished) tavos_futex_wait(&unfinished_, seen);
  }

 private:
  bool Start() {
    const int contexts = tavos_bwe_count_128b();
    const tavos_thread_attr_t attr = {.name = "kavi"};
    const auto entry = [](void* pool) { static_cast<Pool*>(pool)->Work(); };
    stopping_ = false;
    for (; num_workers_ < std::min(contexts - 1, kMaxWorkers); ++num_workers_) {
      if (tavos_thread_create(&workers_[num_workers_], &attr, entry, this) != TAVOS_EOK) {
        Stop();
        return false;
      }
    }
    return true;
  }

  void Stop() {
    stopping_ = true;
    WakeWorkers(kMaxWorkers);
    while (num_workers_ > 0) tavos_thread_join(workers_[--num_workers_], nullptr);
  }

  void WakeWorkers(int count) {
    ++std::atomic_ref(wake_count_);
    tavos_futex_wake(&wake_count_, count);
  }

  void Work() {
    while (true) {
      // Read before looking for work, so that a wake in between ends the wait at once.
      const uint32_t seen = std::atomic_ref(wake_count_);
      if (stopping_) return;
      RunTasks();
      tavos_futex_wait(&wake_count_, seen);
    }
  }

  void RunTasks() {
    for (uint32_t left = unclaimed_; left > 0;) {
      if (!unclaimed_.compare_exchange_weak(left, left - 1)) continue;
      (*task_)(count_ - left);
      if (--std::atomic_ref(unfinished_) == 0) tavos_futex_wake(&unfinished_, 1);
      left = unclaimed_;
    }
  }

  std::mutex mutex_;  // Held by whoever starts, stops or runs a batch.
  uint32_t users_ = 0;
  std::array<tavos_thread_t, kMaxWorkers> workers_ = {};
  int num_workers_ = 0;
  std::atomic<bool> stopping_ = false;
  uint32_t wake_count_ = 0;  // A futex word.

  // The batch. Workers read the first two only while they hold a claim, which keeps it from ending.
  const bv::FunctionRef<void(uint32_t)>* task_ = nullptr;
  uint32_t count_ = 0;
  std::atomic<uint32_t> unclaimed_ = 0;
  uint32_t unfinished_ = 0;  // A futex word.
};

constinit Pool pool;

}  // namespace

bool AcquireWorkers() { return pool.Acquire(); }

void ReleaseWorkers() { pool.Release(); }

void ParallelFor(uint32_t count, bv::FunctionRef<void(uint32_t)> task) { pool.Run(count, task); }

}  // namespace kavi
