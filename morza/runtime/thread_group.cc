#include "morza/runtime/thread_group.h"

#include <span>
#include <utility>

#include "morza/runtime/heap.h"
#include "morza/runtime/integer.h"
#include "morza/runtime/rollback.h"

namespace {

// An attribute whose init failed keeps its count but has no array.
bool IsUsable(const bv_thread_group_attr_t* attr) {
  return attr && (attr->threads || attr->num_threads == 0);
}

std::span<bv_thread_attr_t> Threads(bv_thread_group_attr_t* attr) {
  return {attr->threads, attr->num_threads};
}

void PlaceStacks(std::span<bv_thread_attr_t> threads, void* base) {
  auto* next = static_cast<uint8_t*>(base);
  for (bv_thread_attr_t& thread : threads) {
    thread.stack_addr = next;
    next += thread.stack_size;
  }
}

// Returns the one block that holds all the stacks, or null.
void* AllocateStacks(std::span<bv_thread_attr_t> threads) {
  uint64_t total = 0;
  for (bv_thread_attr_t& thread : threads) {
    if (thread.stack_size == 0) thread.stack_size = BV_THREAD_DEFAULT_STACK_SIZE;
    if (thread.stack_size % BV_THREAD_STACK_ALIGN != 0) return nullptr;
    total += thread.stack_size;
  }
  void* block = bv::FitsU32(total) ? bv::HeapAlloc(total, BV_THREAD_STACK_ALIGN) : nullptr;
  if (block) PlaceStacks(threads, block);
  return block;
}

void RunWorker(void* record) {
  auto* worker = static_cast<bv_thread_group_worker_t*>(record);
  for (bool running = true; running;) {
    bv_fsem_down(worker->start_sem);
    running = worker->cmd == BV_THREAD_GROUP_CMD_RUN;
    if (running && worker->fn) worker->fn(worker->arg);
    bv_fsem_post(worker->done_sem);
  }
}

}  // namespace

int bv_thread_group_attr_init(bv_thread_group_attr_t* attr, uint32_t num_threads) {
  if (!attr) return BV_FAILED;
  *attr = {num_threads ? bv::HeapArray<bv_thread_attr_t>(num_threads) : nullptr, num_threads};
  if (!IsUsable(attr)) return BV_FAILED;
  for (bv_thread_attr_t& thread : Threads(attr)) thread.joinable = TAVOS_THREAD_JOINABLE;
  return BV_OK;
}

int bv_thread_group_attr_destroy(bv_thread_group_attr_t* attr) {
  if (attr) bv::HeapFree(std::exchange(attr->threads, nullptr));
  return BV_OK;
}

int bv_thread_group_attr_set_joint_priority_default(bv_thread_group_attr_t* attr) {
  return bv_thread_group_attr_set_joint_priority(attr, 0);
}

int bv_thread_group_attr_set_joint_priority(bv_thread_group_attr_t* attr, uint32_t priority) {
  if (!IsUsable(attr)) return BV_FAILED;
  for (bv_thread_attr_t& thread : Threads(attr)) thread.priority = priority;
  return BV_OK;
}

int bv_thread_group_attr_set_joint_priority_self(bv_thread_group_attr_t* attr) {
  if (!IsUsable(attr)) return BV_FAILED;
  for (bv_thread_attr_t& thread : Threads(attr)) {
    const int priority = tavos_thread_get_priority(tavos_thread_get_id());
    if (priority == TAVOS_THREAD_NO_PRIORITY) return BV_FAILED;
    thread.priority = priority;
  }
  return BV_OK;
}

int bv_thread_group_attr_set_joint_stack(bv_thread_group_attr_t* attr, void* base, uint32_t total) {
  if (attr && attr->num_threads == 0) return BV_OK;
  if (!bv::IsAligned(base, BV_THREAD_STACK_ALIGN)) return BV_FAILED;
  if (int rc = bv_thread_group_attr_set_joint_stack_size(attr, total)) return rc;
  PlaceStacks(Threads(attr), base);
  return BV_OK;
}

int bv_thread_group_attr_set_joint_stack_size(bv_thread_group_attr_t* attr, uint32_t total) {
  if (!IsUsable(attr)) return BV_FAILED;
  if (attr->num_threads == 0) return BV_OK;
  if (!bv::IsMultiple(total, uint64_t{BV_THREAD_STACK_ALIGN} * attr->num_threads)) return BV_FAILED;
  for (bv_thread_attr_t& thread : Threads(attr)) thread.stack_size = total / attr->num_threads;
  return BV_OK;
}

int bv_thread_group_init(bv_thread_group_impl_t* group, bv_thread_group_attr_t* attr,
                         uint32_t own_stack) {
  if (!group || !attr || own_stack > 1) return BV_FAILED;
  *group = {};
  if (!IsUsable(attr)) return BV_FAILED;
  if (attr->num_threads == 0) return BV_OK;

  // The count grows with each worker that starts, so a destroy stops exactly those.
  bv::Rollback destroy([&] { bv_thread_group_destroy(group); });
  group->workers = bv::HeapArray<bv_thread_group_worker_t>(attr->num_threads);
  if (!group->workers) return BV_FAILED;
  if (own_stack) {
    group->joint_stack = AllocateStacks(Threads(attr));
    if (!group->joint_stack) return BV_FAILED;
  }
  for (bv_thread_attr_t& thread : Threads(attr)) {
    thread.joinable = TAVOS_THREAD_JOINABLE;
    bv_thread_group_worker_t& worker = group->workers[group->num_threads];
    worker = {.start_sem = &worker.start, .done_sem = &worker.done, .index = group->num_threads};
    if (int rc = bv_thread_impl_create(&worker.tid, &thread, RunWorker, &worker)) return rc;
    ++group->num_threads;
  }
  destroy.Dismiss();
  return BV_OK;
}

int bv_thread_group_execute(bv_thread_group_impl_t* group, const bv_thread_group_task_t* tasks,
                            uint32_t num_tasks, uint32_t wait) {
  if (!group || wait > 1 || num_tasks > group->num_threads || group->executing) return BV_FAILED;
  group->num_active = num_tasks;
  for (uint32_t i = 0; i < num_tasks; ++i) {
    bv_thread_group_worker_t& worker = group->workers[i];
    worker.cmd = BV_THREAD_GROUP_CMD_RUN;
    worker.fn = tasks ? tasks[i].fn : nullptr;
    worker.arg = tasks ? tasks[i].arg : nullptr;
    bv_fsem_post(worker.start_sem);
  }
  group->executing = true;
  if (wait) bv_thread_group_wait(group);
  return BV_OK;
}

void bv_thread_group_wait(bv_thread_group_impl_t* group) {
  if (!group || !group->executing) return;
  for (auto& worker : std::span(group->workers, group->num_active)) bv_fsem_down(worker.done_sem);
  group->executing = false;
}

void bv_thread_group_destroy(bv_thread_group_impl_t* group) {
  if (!group) return;
  bv_thread_group_wait(group);
  for (auto& worker : std::span(group->workers, group->num_threads)) {
    worker.cmd = BV_THREAD_GROUP_CMD_EXIT;
    bv_fsem_post(worker.start_sem);
    bv_thread_impl_join(worker.tid, nullptr);
  }
  bv::HeapFree(group->joint_stack);
  bv::HeapFree(group->workers);
  *group = {};
}
