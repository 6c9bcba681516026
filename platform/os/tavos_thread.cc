// Threads run on stacks of the system's choosing, since the small ones that callers lend cannot
// hold the C library's thread-local data under a sanitizer. Priorities are stored, not applied.
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/os/control.h"

using standin::Call;
using standin::Fails;

namespace {

constexpr tavos_thread_t kNoThread = 0;

// A thread that was started here and has not been joined. A free slot has no id.
struct Thread {
  tavos_thread_t id;
  pthread_t native;
  tavos_thread_attr_t attr;
  tavos_thread_entry_t entry;
  void* arg;
};

// Guards the table and `last_attr`. `last_id` is atomic because tavos_thread_get_id() advances it
// without this lock.
constinit std::mutex mutex;
constinit std::array<Thread, 1024> threads = {};
constinit tavos_thread_attr_t last_attr;
constinit std::atomic<tavos_thread_t> last_id = kNoThread;
constinit thread_local tavos_thread_t own_id = kNoThread;

// The caller holds `mutex`. Searching for kNoThread finds a free slot.
Thread* Find(tavos_thread_t id) {
  Thread* found = std::ranges::find(threads, id, &Thread::id);
  return found == threads.end() ? nullptr : found;
}

void FreeSlot(Thread* thread) {
  // Takes the lock itself, so the caller must not hold it.
  const std::lock_guard lock(mutex);
  thread->id = kNoThread;
}

void* Run(void* slot) {
  auto* thread = static_cast<Thread*>(slot);
  own_id = thread->id;
  if (thread->attr.name[0]) pthread_setname_np(pthread_self(), thread->attr.name);
  thread->entry(thread->arg);
  if (thread->attr.join_mode == TAVOS_THREAD_DETACHED) {
    // Uses pthread_self() since pthread_create() may not have stored `native` yet.
    pthread_detach(pthread_self());
    // The last use of the slot: from here another thread may be given it.
    FreeSlot(thread);
  }
  return nullptr;
}

}  // namespace

int tavos_thread_create(tavos_thread_t* id, const tavos_thread_attr_t* attr,
                        tavos_thread_entry_t entry, void* arg) {
  if (Fails(Call::kThreadCreate)) return TAVOS_EFAILED;
  // Held until the end, so that a detached thread that finishes at once cannot free its slot while
  // pthread_create() may still write to it.
  const std::lock_guard lock(mutex);
  Thread* thread = Find(kNoThread);
  if (!thread) return TAVOS_EFAILED;
  *thread = {.id = ++last_id, .attr = *attr, .entry = entry, .arg = arg};
  *id = thread->id;
  if (pthread_create(&thread->native, nullptr, Run, thread) != 0) {
    // Gives the slot back. The id is used up all the same.
    thread->id = kNoThread;
    return TAVOS_EFAILED;
  }
  last_attr = *attr;
  return TAVOS_EOK;
}

int tavos_thread_join(tavos_thread_t id, int* status) {
  std::unique_lock lock(mutex);
  // An id of zero would match a free slot.
  Thread* thread = id == kNoThread ? nullptr : Find(id);
  if (!thread || thread->attr.join_mode == TAVOS_THREAD_DETACHED) return TAVOS_EFAILED;
  // The thread may itself need the lock before it ends, for instance to start another. Its slot
  // keeps its id meanwhile, so nobody else is given it.
  lock.unlock();
  if (pthread_join(thread->native, nullptr) != 0) return TAVOS_EFAILED;
  FreeSlot(thread);
  if (status) *status = TAVOS_EOK;
  return TAVOS_EOK;
}

tavos_thread_t tavos_thread_get_id() {
  // Such a thread draws from the same counter, so its id never equals that of a started one.
  if (own_id == kNoThread) own_id = ++last_id;  // A thread that the host started.
  return own_id;
}

int tavos_thread_get_priority(tavos_thread_t id) {
  if (Fails(Call::kThreadPriority) || id == kNoThread) return TAVOS_THREAD_NO_PRIORITY;
  const std::lock_guard lock(mutex);
  if (const Thread* thread = Find(id)) return thread->attr.priority;
  // The table does not hold host threads, so one of them learns a priority only for itself.
  return id == own_id ? TAVOS_THREAD_DEFAULT_PRIORITY : TAVOS_THREAD_NO_PRIORITY;
}

tavos_thread_attr_t standin::LastThreadAttr() {
  const std::lock_guard lock(mutex);
  return last_attr;
}

size_t standin::LiveThreads() {
  const std::lock_guard lock(mutex);
  // A joinable thread that has ended counts until it is joined.
  return threads.size() - std::ranges::count(threads, kNoThread, &Thread::id);
}
