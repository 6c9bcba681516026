#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "morza/runtime/bv_os.h"
#include "morza/runtime/thread_group.h"
#include "tests/support/fixtures.h"

namespace {

using standin::Call;

// What a lock's words hold, as text.
using Words = std::function<std::string()>;

void DoNothing(void* /*arg*/) {}

// Long enough for every waiter to run out of spins and block.
void Dawdle() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Loads through an atomic_ref, since the watchdog may read the word from its own thread while the
// users of the lock change it.
std::string WordOf(uint32_t& word) {
  return "word " + std::to_string(std::atomic_ref(word).load());
}

// The two loads are separate, so under contention the text can pair a count with a slightly later
// number of waiters. It is exact once the threads are joined.
std::string WordsOf(bv_fsem_t& sem) {
  return "count " + std::to_string(std::atomic_ref(sem.count).load()) + ", waiters " +
         std::to_string(std::atomic_ref(sem.waiters).load());
}

// A thread that waits forever, as one whose wake-up was lost does, cannot be joined. So the
// watchdog fails the test with the words, and ends its process, once the work has made no progress
// for a few seconds: far longer than any step takes, even under a sanitizer or an emulator.
class Watchdog {
 public:
  explicit Watchdog(Words words) : words_(std::move(words)) {}
  // The watcher thread holds this object's address, so the object must be neither copied nor
  // moved.
  Watchdog(const Watchdog&) = delete;
  // The flag is set under the mutex, so the watcher cannot miss it between testing it and falling
  // asleep, and the notify ends its wait at once. The watcher is then joined as the first member
  // to be destroyed, while the mutex and the condition variable still exist.
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
  }

  // Shows that the work moves on.
  void Tick() { progress_.fetch_add(1, std::memory_order_relaxed); }

 private:
  using Clock = std::chrono::steady_clock;
  // The limit is tested only once per kLook, so a stall is reported between 5 s and about 5.1 s
  // after the last change that the watcher saw.
  static constexpr std::chrono::seconds kStill{5};
  static constexpr std::chrono::milliseconds kLook{100};

  // Compares the tick count with the one seen last, and restarts the clock when they differ. The
  // wait gives up the mutex while it sleeps and returns done_, so the loop ends as soon as the
  // destructor has set it.
  void Watch() {
    std::unique_lock lock(mutex_);
    uint64_t seen = progress_;
    Clock::time_point moved = Clock::now();
    while (!wake_.wait_for(lock, kLook, [&] { return done_; })) {
      if (const uint64_t now = progress_; now != seen) {
        seen = now;
        moved = Clock::now();
      } else if (Clock::now() - moved >= kStill) {
        // words_ runs on the watcher's thread while other threads may be stuck, so a callable
        // passed in must not block on the lock under test.
        ADD_FAILURE() << "No progress for " << kStill.count() << " s, with " << words_();
        // _Exit runs no destructors and need not flush the streams, so the failure text is pushed
        // out first. A return would leave the test joining a thread that does not end.
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
      }
    }
  }

  Words words_;
  // Only a change of the value matters and it orders no other data, so a relaxed increment is
  // enough.
  std::atomic<uint64_t> progress_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::jthread watcher_{&Watchdog::Watch, this};  // Last: it starts once the rest is ready.
};

// Several threads count under the lock, and now and then hold it for long. Then the lock's words
// must read `idle` again.
template <class Lock, class Unlock>
void ExpectExclusion(Lock lock, Unlock unlock, const Words& words, const std::string& idle) {
  constexpr int kThreads = 4, kRounds = 2000;
  // Not atomic: only the lock keeps two threads from reading the same value. If two get in
  // together, an increment is lost and the sum falls short.
  int counter = 0;
  {
    // Declared before the threads, so it is destroyed after them and still watches while they are
    // joined.
    Watchdog watchdog(words);
    std::vector<std::jthread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
          lock();
          const int seen = counter;
          // Rounds 0, 500, 1000 and 1500 sleep between the read and the write. With four threads
          // that makes 16 long holds, in which the others leave their spinning path for the
          // blocking one.
          if (round % 500 == 0) Dawdle();
          counter = seen + 1;
          unlock();
          watchdog.Tick();
        }
      });
    }
  }
  // The threads were joined at the end of the block, so this plain read sees the last write: 4 *
  // 2000 = 8000.
  EXPECT_EQ(counter, kThreads * kRounds);
  // A waiter or a contended mark that was left behind shows here even when the sum is right.
  EXPECT_EQ(words(), idle);
}

// Whether some thread holds the mutex. Only for a thread that does not.
std::string StateOf(tavos_mutex_t& mutex) {
  // A successful try has to be undone, or the probe itself would leave the mutex held.
  if (tavos_mutex_try_lock(&mutex) != TAVOS_EOK) return "held";
  tavos_mutex_unlock(&mutex);
  return "free";
}

TEST(Locks, MutexesOfEveryKindExclude) {
  tavos_mutex_t plain = TAVOS_MUTEX_INIT;
  ExpectExclusion([&] { bv_mutex_impl_lock_adaptive_spin(&plain); },
                  [&] { tavos_mutex_unlock(&plain); }, [&] { return StateOf(plain); }, "free");

  bv_gmutex_t mutex;
  for (const bv_gmutex_attr_t attr : {bv_gmutex_attr_t{BV_GMUTEX_PLAIN},
                                      {BV_GMUTEX_RECURSIVE},
                                      {BV_GMUTEX_PRIORITY_INHERITING}}) {
    ASSERT_EQ(bv_gmutex_impl_init(&mutex, &attr), BV_OK);
    // In the recursive kind the second take succeeds only if the owner may lock again, and both
    // takes must be undone before another thread can enter.
    const int depth = attr.type == BV_GMUTEX_RECURSIVE ? 2 : 1;
    ExpectExclusion(
        [&] {
          for (int i = 0; i < depth; ++i) bv_gmutex_impl_lock_adaptive_spin(&mutex);
        },
        [&] {
          for (int i = 0; i < depth; ++i) mutex.unlock(&mutex.mutex);
        },
        [&] { return StateOf(mutex.mutex); }, "free");
    mutex.destroy(&mutex.mutex);
  }
  const bv_gmutex_attr_t unknown = {3};
  // The loop has destroyed the mutex, so this init starts on an unused object. It must refuse the
  // kind and not fall back to another.
  EXPECT_EQ(bv_gmutex_impl_init(&mutex, &unknown), BV_FAILED);
}

TEST(Locks, FutexWordsExclude) {
  bv_fmutex_t mutex = {};
  ExpectExclusion([&] { bv_fmutex_impl_lock_main_(&mutex); },
                  [&] {
                    // The exchange frees the word and reads its old value in one step. A contended
                    // mark says that a thread may sleep on the word, and without the wake it would
                    // sleep on although the lock is free.
                    if (std::atomic_ref(mutex.word).exchange(BV_LOCK_FREE) == BV_LOCK_CONTENDED) {
                      tavos_futex_wake(&mutex.word, 1);
                    }
                  },
                  [&] { return WordOf(mutex.word); }, "word 0");

  bv_fspin_lock_t spin = {};
  // The release is a bare store without a wake, so whoever waits for this lock has to notice the
  // free word by itself.
  ExpectExclusion([&] { bv_fspin_lock_impl_acquire_main_(&spin); },
                  [&] { std::atomic_ref(spin.word).store(BV_LOCK_FREE); },
                  [&] { return WordOf(spin.word); }, "word 0");
}

TEST(Locks, SemaphoresOfOneUnitExclude) {
  // With a single unit, down and post act as lock and unlock.
  bv_fsem_t futex = {.count = 1};
  ExpectExclusion([&] { bv_fsem_down(&futex); }, [&] { bv_fsem_post(&futex); },
                  [&] { return WordsOf(futex); }, "count 1, waiters 0");

  tavos_sem_t system;
  tavos_sem_init(&system, 1);
  const auto count = [&] {
    int value = 0;
    sem_getvalue(&system.native, &value);
    return "count " + std::to_string(value);
  };
  ExpectExclusion([&] { bv_sem_impl_down_adaptive_spin(&system); }, [&] { tavos_sem_up(&system); },
                  count, "count 1");
  tavos_sem_destroy(&system);
}

TEST(Threads, AttributesReachTheSystemWithinItsLimits) {
  // 0x10007 is 0x10000 + 7, and the thread must run at 7, so the high bits have to be dropped. A
  // joinable of 3 has to arrive as the default join mode.
  bv_thread_attr_t attr = {.priority = 0x10007, .joinable = 3};
  // Fills the name to its last byte and leaves no terminator, so the create has to cut it, here to
  // 15 characters.
  std::fill(std::begin(attr.name), std::end(attr.name), 'n');
  int priority = 0;
  tavos_thread_t tid;
  // Runs on the new thread and so reports the priority it really has. The join orders this write
  // before the comparison.
  const auto read_priority = [](void* out) {
    *static_cast<int*>(out) = tavos_thread_get_priority(tavos_thread_get_id());
  };
  ASSERT_EQ(bv_thread_impl_create(&tid, &attr, read_priority, &priority), BV_OK);
  bv_thread_impl_join(tid, nullptr);
  EXPECT_EQ(priority, 7);
  EXPECT_EQ(standin::LastThreadAttr().name, std::string(15, 'n'));
  EXPECT_EQ(standin::LastThreadAttr().join_mode, TAVOS_THREAD_JOIN_DEFAULT);
}

TEST(Threads, AnOwnedStackLastsExactlyAsLongAsItsThread) {
  bv_threadx_t thread;
  // Without attributes the create has to supply the stack itself, 32768 bytes, and to keep its
  // address in the thread object.
  ASSERT_EQ(bv_threadx_impl_create(&thread, nullptr, DoNothing, nullptr), BV_OK);
  EXPECT_EQ(standin::LastThreadAttr().stack_addr, thread.stack);
  EXPECT_EQ(standin::LastThreadAttr().stack_size, 32768u);
  bv_threadx_impl_join(&thread, nullptr);

  // No join marks the end of a detached thread, so there would be no moment at which to release a
  // stack owned by the object.
  bv_thread_attr_t detached = {.joinable = TAVOS_THREAD_DETACHED};
  EXPECT_EQ(bv_threadx_impl_create(&thread, &detached, DoNothing, nullptr), -1);
  bv_thread_attr_t odd_stack = {.stack_size = 12, .joinable = TAVOS_THREAD_JOINABLE};
  EXPECT_EQ(bv_threadx_impl_create(&thread, &odd_stack, DoNothing, nullptr), BV_FAILED);
  // When the platform refuses the thread, the object must not keep a stack pointer that looks like
  // that of a live thread.
  standin::Fail(Call::kThreadCreate);
  EXPECT_NE(bv_threadx_impl_create(&thread, nullptr, DoNothing, nullptr), BV_OK);
  EXPECT_EQ(thread.stack, nullptr);
}

TEST(ThreadGroup, RunsEveryBatchWhetherWorkersSpinOrSleep) {
  test::Workers workers(4);
  int counts[4] = {};
  std::vector<bv_thread_group_task_t> tasks;
  // Task i raises only counts[i], so the plain ints need no lock as long as the wait separates the
  // batches.
  for (int& count : counts) tasks.push_back({[](void* arg) { ++*static_cast<int*>(arg); }, &count});
  // Workers may sleep on their start, but no unit is left over.
  const std::span group(workers.group()->workers, 4);
  const auto words = [&] {
    std::string text;
    for (bv_thread_group_worker_t& worker : group) {
      text += "start " + std::to_string(std::atomic_ref(worker.start.count).load()) + ", done " +
              WordsOf(worker.done) + "; ";
    }
    return text;
  };
  std::string idle;
  for (int i = 0; i < 4; ++i) idle += "start 0, done count 0, waiters 0; ";

  {
    Watchdog watchdog(words);
    for (uint32_t batch = 0; batch < 5000; ++batch) {
      // The eleven pauses, at batches 0, 499, 998 and so on to 4990, give the workers time to fall
      // asleep. They meet all ten pairings of batch size and last argument.
      if (batch % 499 == 0) Dawdle();
      ASSERT_EQ(bv_thread_group_execute(workers.group(), tasks.data(), batch % 5, batch % 2),
                BV_OK);
      bv_thread_group_wait(workers.group());
      watchdog.Tick();
    }
  }
  // A batch of n runs the first n tasks. In five batches of sizes 0 to 4, task 0 runs four times
  // and task 3 once, and there are 1000 such rounds.
  EXPECT_EQ(std::vector(counts, counts + 4), (std::vector{4000, 3000, 2000, 1000}));
  EXPECT_EQ(words(), idle);
}

TEST(ThreadGroup, RefusesBadBatchesAndFinishesTheOneInFlight) {
  // Lives outside the block, because the slow task may still write it while the group is taken
  // down.
  bool done = false;
  {
    test::Workers workers(2);
    // Three tasks are more than the two workers can take, and in the next call the last argument
    // is 2, neither 0 nor 1.
    EXPECT_EQ(bv_thread_group_execute(workers.group(), nullptr, 3, true), BV_FAILED);
    EXPECT_EQ(bv_thread_group_execute(workers.group(), nullptr, 1, 2), BV_FAILED);
    const bv_thread_group_task_t slow = {[](void* flag) {
                                           Dawdle();
                                           *static_cast<bool*>(flag) = true;
                                         },
                                         &done};
    ASSERT_EQ(bv_thread_group_execute(workers.group(), &slow, 1, false), BV_OK);
    // Sent without a wait, right behind the slow task: even an empty batch is refused while
    // another is in flight.
    EXPECT_EQ(bv_thread_group_execute(workers.group(), nullptr, 0, true), BV_FAILED);
  }
  // Nothing waited for the batch, so the end of the group has to let the task finish.
  EXPECT_TRUE(done);
}

// Holds attributes for three threads, which a test changes and then builds group_ from. group_ is
// left uninitialised, so a test that makes no init must not read or destroy it.
class ThreadGroupAttr : public testing::Test {
 protected:
  ThreadGroupAttr() { bv_thread_group_attr_init(&attr_, 3); }
  ~ThreadGroupAttr() override { bv_thread_group_attr_destroy(&attr_); }

  // Both pointers must lie in one block, since the difference has no meaning across two.
  ptrdiff_t StackOffset(int thread, void* base) const {
    return static_cast<uint8_t*>(attr_.threads[thread].stack_addr) - static_cast<uint8_t*>(base);
  }

  bv_thread_group_attr_t attr_;
  bv_thread_group_impl_t group_;
};

TEST_F(ThreadGroupAttr, SplitsALentStackOnlyIntoWholeShares) {
  // The alignment puts the start on a multiple of 8, so block + 4 is certain to be off it.
  alignas(8) uint8_t block[100];
  // 64 does not divide by three, while 96 gives shares of 32, so thread 2 starts at 2 * 32 = 64.
  // The stack size of 0 in between shows that the refused calls changed nothing.
  EXPECT_EQ(bv_thread_group_attr_set_joint_stack(&attr_, block, 64), BV_FAILED);
  EXPECT_EQ(bv_thread_group_attr_set_joint_stack(&attr_, block + 4, 96), BV_FAILED);
  EXPECT_EQ(attr_.threads[0].stack_size, 0u);
  ASSERT_EQ(bv_thread_group_attr_set_joint_stack(&attr_, block, 96), BV_OK);
  EXPECT_EQ(StackOffset(2, block), 64);
  EXPECT_EQ(attr_.threads[2].stack_size, 32u);
}

TEST_F(ThreadGroupAttr, OwnStacksAreOneBlockWhoseSizeCannotWrap) {
  // Threads 0 and 2 keep a size of 0 and so get the default. Thread 2 therefore starts behind
  // 32768 bytes of thread 0 and 8192 of thread 1.
  attr_.threads[1].stack_size = 8192;
  ASSERT_EQ(bv_thread_group_init(&group_, &attr_, true), BV_OK);
  EXPECT_EQ(StackOffset(2, group_.joint_stack), 32768 + 8192);
  bv_thread_group_destroy(&group_);

  // Twice 2^31 is 2^32, which is 0 in 32 bits: a wrapped sum would give a block with room for the
  // third stack only.
  attr_.threads[0].stack_size = attr_.threads[1].stack_size = 1u << 31;
  EXPECT_EQ(bv_thread_group_init(&group_, &attr_, true), BV_FAILED);
}

TEST_F(ThreadGroupAttr, RefusesAnOwnStackOffItsAlignmentAndKeepsNothing) {
  // Taken after the fixture's set-up, so only blocks left by the failed init make a difference.
  const size_t blocks = standin::LiveHeapBlocks();
  attr_.threads[2].stack_size = 8192 + BV_THREAD_STACK_ALIGN / 2;
  EXPECT_EQ(bv_thread_group_init(&group_, &attr_, true), BV_FAILED);
  EXPECT_TRUE(!group_.workers && group_.num_threads == 0 && !group_.joint_stack);
  EXPECT_EQ(standin::LiveHeapBlocks(), blocks);
  EXPECT_EQ(standin::LiveThreads(), 0u);
}

TEST_F(ThreadGroupAttr, TakesTheCallersPriority) {
  ASSERT_EQ(bv_thread_group_attr_set_joint_priority_self(&attr_), BV_OK);
  EXPECT_EQ(attr_.threads[2].priority, TAVOS_THREAD_DEFAULT_PRIORITY);
  // Two calls of this kind pass and the third fails.
  standin::Fail(Call::kThreadPriority, 2);
  EXPECT_EQ(bv_thread_group_attr_set_joint_priority_self(&attr_), BV_FAILED);
}

TEST_F(ThreadGroupAttr, EveryFailedInitLeavesAnEmptyGroup) {
  for (uint32_t call = 0; call < 5; ++call) {  // Two allocations and three threads.
    standin::Fail(Call::kAny, call);
    EXPECT_NE(bv_thread_group_init(&group_, &attr_, true), BV_OK);
    EXPECT_EQ(group_.num_threads, 0u);
    EXPECT_EQ(standin::LiveThreads(), 0u);
    // Destroying must also be allowed after a failed init, when the group is empty.
    bv_thread_group_destroy(&group_);
  }
}

}  // namespace
