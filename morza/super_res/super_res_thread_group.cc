/*
 * Thin entry points over the engine's workers: starting and executing first turn a null group into
 * the session's own error code, and otherwise return the engine's result unchanged.
 */
#include "morza/super_res/super_res_thread_group.h"

#include "morza/engine/workers.h"
#include "morza/super_res/super_res_defs.h"

int super_res_thread_group_init(bv_thread_group_impl_t* group, uint32_t num_threads,
                                int32_t priority_delta, void* stacks, uint32_t stack_bytes) {
  if (!group) return SUPER_RES_ERR_NULL_ARG;
  return bv::StartWorkers(group, num_threads, priority_delta, stacks, stack_bytes);
}

// Any nonzero `wait` counts as true.
int super_res_thread_group_execute(bv_thread_group_impl_t* group, uint32_t num_tasks,
                                   const bv_thread_group_task_t* tasks, uint32_t wait) {
  if (!group) return SUPER_RES_ERR_NULL_ARG;
  return bv::ExecuteTasks(group, num_tasks, tasks, wait != 0);
}

// With no result to report through, this call and the next hand the pointer on as it comes.
void super_res_thread_group_wait(bv_thread_group_impl_t* group) { bv_thread_group_wait(group); }

void super_res_thread_group_destroy(bv_thread_group_impl_t* group) {
  bv_thread_group_destroy(group);
}
