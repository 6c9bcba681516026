// The engines' worker groups. A failure is logged and gives BV_FAILED.
#pragma once

#include <cstdint>

#include "morza/runtime/thread_group.h"

namespace bv {

constexpr uint32_t kMaxWorkers = 8;

// One worker for each 128-byte vector context of the processor, up to kMaxWorkers. May be 0.
uint32_t VectorWorkerCount();

// Starts `count` workers whose priority value is the caller's less `priority_delta`. They share the
// `stack_bytes` at `stacks`, which stay the caller's; without `stacks` the group allocates as many.
// A failure leaves no worker running.
int StartWorkers(bv_thread_group_impl_t* group, uint32_t count, int32_t priority_delta,
                 void* stacks, uint32_t stack_bytes);

// Hands task i to worker i. Without `tasks` nothing runs, which is a success.
int ExecuteTasks(bv_thread_group_impl_t* group, uint32_t count, const bv_thread_group_task_t* tasks,
                 bool wait);

}  // namespace bv
