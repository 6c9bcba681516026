/*
 * Starts groups of worker threads and hands them their tasks. A group is prepared in a set of
 * attributes, which take the stack and the priority before the threads are started from them.
 * Errors of the thread layer are logged with their own code, but callers see only BV_FAILED.
 */
#include "morza/engine/workers.h"

#include <algorithm>

#include "morza/runtime/log.h"
#include "morza/runtime/rollback.h"

namespace bv {
namespace {

// Works in two steps: all threads first take the caller's priority, which is then read back from
// the first of them and shifted. A caller at 100 with a delta of 4 gets workers at 96.
int SetPriority(bv_thread_group_attr_t* attr, int32_t delta) {
  int rc = bv_thread_group_attr_set_joint_priority_self(attr);
  BV_REQUIRE(rc == BV_OK, BV_FAILED, "Failed to set priority self for thread group, ret: %d\n", rc);
  if (delta == 0) return BV_OK;
  // The first thread's entry is read below, so a group without threads fails here. With a delta of
  // 0 it has already passed.
  BV_REQUIRE(attr->num_threads > 0, BV_FAILED, "Failed to get priority for thread group, ret: %d\n",
             BV_FAILED);
  rc = bv_thread_group_attr_set_joint_priority(attr, attr->threads[0].priority - delta);
  BV_REQUIRE(rc == BV_OK, BV_FAILED, "Failed to adjust priority for thread group, ret: %d\n", rc);
  return BV_OK;
}

}  // namespace

uint32_t VectorWorkerCount() { return std::min<uint32_t>(tavos_bwe_count_128b(), kMaxWorkers); }

int StartWorkers(bv_thread_group_impl_t* group, uint32_t count, int32_t priority_delta,
                 void* stacks, uint32_t stack_bytes) {
  BV_REQUIRE(count <= kMaxWorkers, BV_FAILED,
             "Number of threads %lu requested exceeds the max allowed %d.\n", count, kMaxWorkers);
  bv_thread_group_attr_t attr;
  int rc = bv_thread_group_attr_init(&attr, count);
  BV_REQUIRE(rc == BV_OK, BV_FAILED, "Failed to create thread group attributes, ret: %d\n", rc);
  // Declared only after the attributes exist, and never dismissed, so they are destroyed on
  // success as well as on each failure below.
  const Rollback free_attr([&] { bv_thread_group_attr_destroy(&attr); });

  rc = stacks ? bv_thread_group_attr_set_joint_stack(&attr, stacks, stack_bytes)
              : bv_thread_group_attr_set_joint_stack_size(&attr, stack_bytes);
  BV_REQUIRE(rc == BV_OK, BV_FAILED, "Failed to set stack for thread group, ret: %d\n", rc);
  if (SetPriority(&attr, priority_delta) != BV_OK) return BV_FAILED;
  // The group owns its stack exactly when the caller lent none.
  rc = bv_thread_group_init(group, &attr, /*own_stack=*/!stacks);
  BV_REQUIRE(rc == BV_OK, BV_FAILED, "Failed to initialize thread group, ret: %d\n", rc);
  return BV_OK;
}

int ExecuteTasks(bv_thread_group_impl_t* group, uint32_t count, const bv_thread_group_task_t* tasks,
                 bool wait) {
  if (!tasks) return BV_OK;
  const int rc = bv_thread_group_execute(group, tasks, count, wait);
  BV_REQUIRE(rc == BV_OK, BV_FAILED, "Failed to execute thread group, ret: %d\n", rc);
  return BV_OK;
}

}  // namespace bv
