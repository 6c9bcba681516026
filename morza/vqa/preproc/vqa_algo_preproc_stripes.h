// How the high-pass filter and the patch sums share their rows among the stage's workers.
#pragma once

#include "morza/kernels/frame.h"
#include "morza/vqa/utils/vqa_defs.h"

namespace vqa_algo_preproc {

// Without a group, the calling thread is the only worker.
inline uint32_t WorkerCount(const bv_thread_group_impl_t* group) {
  return group ? group->num_threads : 1;
}

// Calls `work` on `num_jobs` stripes that together cover `rows`, and waits for them. A single one
// runs on the calling thread. A group that refuses them is logged under the name `driver`.
inline int ForEachStripe(const char* driver, bv_thread_group_impl_t* group, uint32_t num_jobs,
                         uint32_t rows, bv::FunctionRef<void(bv::RowRange)> work) {
  const auto job = [&](uint32_t index) {
    work(bv::EvenBand(rows, num_jobs, index));
    return VQA_OK;
  };
  if (num_jobs == 1) return job(0);
  if (bv::TryRunJobs(group, num_jobs, job)) return VQA_OK;
  BV_LOG_ERROR("Failed to execute thread group, ret: %d\n", BV_FAILED);
  BV_LOG_ERROR("%s: Failed to execute on thread group: %d\n", driver, VQA_FAILED);
  return VQA_FAILED;
}

}  // namespace vqa_algo_preproc
