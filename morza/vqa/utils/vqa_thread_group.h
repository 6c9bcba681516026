// The worker group of the quality assessment. Every failure is logged.
#pragma once

#include <cstdint>

#include "morza/runtime/thread_group.h"

extern "C" {

// Starts up to 8 workers at the caller's priority. They share the `stack_bytes` at `stacks`, which
// stay the caller's; without `stacks` the group allocates as many. A failure leaves no worker
// running. A null group gives VQA_ERR_NULL_ARG.
MORZA_API int vqa_thread_group_init(bv_thread_group_impl_t* group, uint32_t num_threads,
                                    void* stacks, uint32_t stack_bytes);

// Hands task i to worker i, and waits for them unless `wait` is 0. Without `tasks` nothing runs.
// Fails for too many tasks and while a batch is in flight. A null group gives VQA_ERR_NULL_ARG.
MORZA_API int vqa_thread_group_execute(bv_thread_group_impl_t* group, uint32_t num_tasks,
                                       const bv_thread_group_task_t* tasks, uint32_t wait);

// Waits for the batch in flight, if any. A null group gives VQA_FAILED.
MORZA_API int vqa_thread_group_wait(bv_thread_group_impl_t* group);

// Waits, and stops the workers.
MORZA_API void vqa_thread_group_destroy(bv_thread_group_impl_t* group);

}  // extern "C"
