#include "morza/vqa/utils/vqa_thread_group.h"

#include "morza/engine/workers.h"
#include "morza/vqa/utils/vqa_defs.h"

int vqa_thread_group_init(bv_thread_group_impl_t* group, uint32_t num_threads, void* stacks,
                          uint32_t stack_bytes) {
  if (CheckArgNotNull(group)) return VQA_ERR_NULL_ARG;
  return bv::StartWorkers(group, num_threads, /*priority_delta=*/0, stacks, stack_bytes);
}

int vqa_thread_group_execute(bv_thread_group_impl_t* group, uint32_t num_tasks,
                             const bv_thread_group_task_t* tasks, uint32_t wait) {
  if (CheckArgNotNull(group)) return VQA_ERR_NULL_ARG;
  return bv::ExecuteTasks(group, num_tasks, tasks, wait != 0);
}

int vqa_thread_group_wait(bv_thread_group_impl_t* group) {
  if (CheckArgNotNull(group)) return VQA_FAILED;
  bv_thread_group_wait(group);
  return VQA_OK;
}

void vqa_thread_group_destroy(bv_thread_group_impl_t* group) {
  if (!CheckArgNotNull(group)) bv_thread_group_destroy(group);
}
