// A fixed pool of workers that runs batches of tasks, one task on each worker. One thread at a
// time controls a group. Nothing here logs.
#pragma once

#include <cstdint>

#include "morza/runtime/bv_os.h"
#include "morza/runtime/status.h"

struct bv_thread_group_attr_t {
  bv_thread_attr_t* threads;  // Owned.
  uint32_t num_threads;
};

struct bv_thread_group_task_t {
  void (*fn)(void* arg);  // Null: nothing to run. A task reports through its argument.
  void* arg;
};

enum bv_thread_group_cmd_t : uint32_t { BV_THREAD_GROUP_CMD_RUN, BV_THREAD_GROUP_CMD_EXIT };

struct bv_thread_group_worker_t {
  tavos_thread_t tid;
  bv_thread_group_cmd_t cmd;
  bv_fsem_t* start_sem;
  bv_fsem_t* done_sem;
  void (*fn)(void* arg);
  void* arg;
  uint32_t index;
  bv_fsem_t start;
  bv_fsem_t done;
};

// All zeros is an empty group, which is also what a failed init and a destroy leave.
struct bv_thread_group_impl_t {
  bv_thread_group_worker_t* workers;  // Owned.
  uint32_t num_threads;
  void* joint_stack;    // Owned; null unless the group allocated the stacks.
  uint32_t num_active;  // Workers in the current batch.
  uint32_t executing;   // Set from an execute until the wait that ends it.
};

extern "C" {

// Makes the attributes of `num_threads` joinable threads with the system's defaults.
MORZA_API int bv_thread_group_attr_init(bv_thread_group_attr_t* attr, uint32_t num_threads);
// Always succeeds.
MORZA_API int bv_thread_group_attr_destroy(bv_thread_group_attr_t* attr);

// Give every thread the system's default priority, the given one, or the calling thread's.
MORZA_API int bv_thread_group_attr_set_joint_priority_default(bv_thread_group_attr_t* attr);
MORZA_API int bv_thread_group_attr_set_joint_priority(bv_thread_group_attr_t* attr,
                                                      uint32_t priority);
MORZA_API int bv_thread_group_attr_set_joint_priority_self(bv_thread_group_attr_t* attr);

// Split `total` bytes of stack evenly. They fail unless each share, and `base`, is a multiple of 8.
MORZA_API int bv_thread_group_attr_set_joint_stack(bv_thread_group_attr_t* attr, void* base,
                                                   uint32_t total);
MORZA_API int bv_thread_group_attr_set_joint_stack_size(bv_thread_group_attr_t* attr,
                                                        uint32_t total);

// Starts the workers. With `own_stack` 1 the group allocates their stacks and writes them into
// `attr`; with 0 it uses those that `attr` names. A thread that cannot start gives the system's
// result.
MORZA_API int bv_thread_group_init(bv_thread_group_impl_t* group, bv_thread_group_attr_t* attr,
                                   uint32_t own_stack);

// Hands task i to worker i, and with `wait` 1 waits for them. Fails, with nothing posted, for more
// tasks than workers and while an earlier batch has not been waited for.
MORZA_API int bv_thread_group_execute(bv_thread_group_impl_t* group,
                                      const bv_thread_group_task_t* tasks, uint32_t num_tasks,
                                      uint32_t wait);

// Waits for the batch in flight, if any.
MORZA_API void bv_thread_group_wait(bv_thread_group_impl_t* group);

// Waits, stops the workers and leaves the group empty.
MORZA_API void bv_thread_group_destroy(bv_thread_group_impl_t* group);

}  // extern "C"
