/*
 * Splits the rows of a picture into bands, runs one job for each on a thread group and gathers the
 * results, and makes checks that kernels share. A call goes from ForEachBand through TryEachBand,
 * RunJobs and TryRunJobs to the group, whose workers enter at RunRecord. The records of a run live
 * on the stack, so the run must wait for its jobs. A thread record must have passed
 * check_thread_info_valid first, because the split reads its group without a test.
 */
#include "morza/kernels/frame.h"

#include <alloca.h>

#include <algorithm>

#include "morza/runtime/log.h"

bool check_thread_info_valid(const thread_info_t* info) {
  if (!info) return true;  // Runs on the caller's thread.
  BV_REQUIRE(info->num_threads > 0, false,
             "%s: Invalid thread info, num_threads must be at least 1.\n", __func__);
  BV_REQUIRE(info->thread_group, false, "%s: Invalid thread info, thread_group may not be NULL.\n",
             __func__);
  return true;
}

namespace bv {
namespace {

// One worker's call and its result. Each job writes only its own record, so the results need no
// lock.
struct JobRecord {
  FunctionRef<int(uint32_t)> job;
  uint32_t index;
  int result;
};

void RunRecord(void* arg) {
  auto* record = static_cast<JobRecord*>(arg);
  record->result = record->job(record->index);
}

}  // namespace

bool CheckWholePixels(const char* checker, const image_plane_desc_t* desc) {
  BV_REQUIRE(desc, false, "%s: Received NULL args\n", checker);
  BV_REQUIRE(desc->bpp.denom == 1, false, "%s: Unsupported bpp, denom must be 1 but got %lu\n",
             checker, desc->bpp.denom);
  return true;
}

bool CheckScratch(const char* checker, const scratch_info_t& scratch, uint64_t size,
                  uint32_t align) {
  BV_REQUIRE(scratch.ptr, false, "%s: Received NULL scratch buffer\n", checker);
  BV_REQUIRE(IsAligned(scratch.ptr, align), false, "%s: Scratch memory is improperly aligned.\n",
             checker);
  BV_REQUIRE(scratch.size >= size, false,
             "%s: Incorrect scratch size, expected at least: %lu, got: %lu\n", checker, size,
             scratch.size);
  return true;
}

bool check_scratch_info_valid(const scratch_info_t* scratch, uint64_t size) {
  return !scratch || CheckScratch(__func__, *scratch, size);
}

HeapPtr<uint8_t> HeapScratch(uint64_t size) {
  if (!IsHeapScratchSize(size)) return nullptr;
  return HeapPtr<uint8_t>(static_cast<uint8_t*>(HeapAlloc(size, kVectorBytes)));
}

uint32_t JobCount(const thread_info_t& threads) {
  // Asking for 8 threads of a group of 4 gives 4 jobs, which keeps TryRunJobs from refusing the
  // run as too large.
  return std::min(threads.num_threads, threads.thread_group->num_threads);
}

std::optional<int> TryRunJobs(bv_thread_group_impl_t* group, uint32_t num_jobs,
                              FunctionRef<int(uint32_t)> job) {
  // The group's size also bounds the stack space taken below.
  if (!group || num_jobs == 0 || num_jobs > group->num_threads) return std::nullopt;

  // A few words for each running thread: small enough for the stack, and a call never allocates.
  auto* records = static_cast<JobRecord*>(alloca(num_jobs * sizeof(JobRecord)));
  auto* tasks =
      static_cast<bv_thread_group_task_t*>(alloca(num_jobs * sizeof(bv_thread_group_task_t)));
  for (uint32_t i = 0; i < num_jobs; ++i) {
    records[i] = {job, i, BV_OK};
    tasks[i] = {RunRecord, &records[i]};
  }
  // Without the wait, workers could write to `records` and call `job` after this frame is gone.
  if (bv_thread_group_execute(group, tasks, num_jobs, /*wait=*/true) != BV_OK) return std::nullopt;

  // First by index, not by time. A failure does not stop the other jobs.
  for (uint32_t i = 0; i < num_jobs; ++i) {
    if (records[i].result != BV_OK) return records[i].result;
  }
  return BV_OK;
}

int RunJobs(const char* driver, bv_thread_group_impl_t* group, uint32_t num_jobs,
            FunctionRef<int(uint32_t)> job) {
  const std::optional<int> result = TryRunJobs(group, num_jobs, job);
  BV_REQUIRE(result, BV_FAILED, "%s: Failed to execute on thread group\n", driver);
  return *result;
}

int ForEachBand(const char* driver, const thread_info_t* threads, uint32_t rows,
                FunctionRef<void(RowRange)> work) {
  return TryEachBand(driver, threads, rows, [&](RowRange band) {
    work(band);
    return BV_OK;
  });
}

int TryEachBand(const char* driver, const thread_info_t* threads, uint32_t rows,
                FunctionRef<int(RowRange)> work) {
  const uint32_t num_jobs = threads ? JobCount(*threads) : 1;
  const auto run_band = [&](uint32_t job) {
    // 10 rows in 4 jobs give bands of 2, 2, 2 and 4 rows. 3 rows in 4 jobs give a height of 0, so
    // the first three bands are empty and the last takes all 3.
    const RowRange band = EvenBand(rows, num_jobs, job);
    return band.begin == band.end ? BV_OK : work(band);
  };
  return threads ? RunJobs(driver, threads->thread_group, num_jobs, run_band) : run_band(0);
}

}  // namespace bv
