// What all kernel families share: thread and scratch records, checks, and the split over workers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "morza/image/plane.h"
#include "morza/runtime/function_ref.h"
#include "morza/runtime/heap.h"
#include "morza/runtime/integer.h"
#include "morza/runtime/thread_group.h"

// Where a kernel runs. Most kernels take a null record to mean the calling thread. Two calls must
// not use one group at the same time.
struct thread_info_t {
  bv_thread_group_impl_t* thread_group;
  uint32_t num_threads;  // At least 1.
};

// Working memory that the caller lends for one call.
struct scratch_info_t {
  void* ptr;
  uint32_t size;
};

// Logs what is wrong with the record. A null one is valid.
bool check_thread_info_valid(const thread_info_t* info);

namespace bv {

// Checks that several families make. Each logs its refusal under the name `checker`.

// The descriptor exists, and its pixels take a whole number of bytes.
bool CheckWholePixels(const char* checker, const image_plane_desc_t* desc);
// The scratch has an address that is a multiple of `align`, and at least `size` bytes.
bool CheckScratch(const char* checker, const scratch_info_t& scratch, uint64_t size,
                  uint32_t align = 1);

// The same for scratch at any address that a caller need not lend: a null record is valid.
bool check_scratch_info_valid(const scratch_info_t* scratch, uint64_t size);

// The threads that scratch is sized for, though the group may have fewer.
constexpr uint32_t RequestedThreads(const thread_info_t* threads) {
  return threads ? threads->num_threads : 1;
}

// Whether HeapScratch can give a block of `size` bytes: not of 0, nor of more than 32 bits.
constexpr bool IsHeapScratchSize(uint64_t size) { return size > 0 && FitsU32(size); }

// A 128-byte aligned block for a call that was lent no scratch. Null when the heap has none, and
// for a size that IsHeapScratchSize refuses.
HeapPtr<uint8_t> HeapScratch(uint64_t size);

// The rows from `begin` up to but not including `end`.
struct RowRange {
  uint32_t begin;
  uint32_t end;
};

// One of `num_jobs` bands of equal height, the last of which also takes the remainder. The height
// is rounded up to a multiple of `granule`, which may leave the last bands short or empty.
constexpr RowRange EvenBand(uint32_t rows, uint32_t num_jobs, uint32_t job, uint32_t granule = 1) {
  const uint64_t height = RoundUp(rows / num_jobs, granule);
  const auto start = [&](uint32_t i) -> uint32_t { return std::min<uint64_t>(rows, i * height); };
  return {start(job), job + 1 == num_jobs ? rows : start(job + 1)};
}

// As many jobs as a valid record asks for and its group has workers: 0 for an empty group.
uint32_t JobCount(const thread_info_t& threads);

// Runs job(i) on worker i for each i below `num_jobs`, waits for all, and returns the first result
// that is not BV_OK. Returns nothing, with no job run, when there are no jobs, or the group is
// null, too small or busy.
std::optional<int> TryRunJobs(bv_thread_group_impl_t* group, uint32_t num_jobs,
                              FunctionRef<int(uint32_t job)> job);

// The same, but a refusal is logged under the name `driver` and gives BV_FAILED.
int RunJobs(const char* driver, bv_thread_group_impl_t* group, uint32_t num_jobs,
            FunctionRef<int(uint32_t job)> job);

// Calls `work` on bands that together cover `rows`: even bands on the workers of a valid `threads`,
// or a single one on the calling thread when it is null. Empty bands are skipped.
int ForEachBand(const char* driver, const thread_info_t* threads, uint32_t rows,
                FunctionRef<void(RowRange)> work);

// The same for work that can fail: returns the result of the first band that did.
int TryEachBand(const char* driver, const thread_info_t* threads, uint32_t rows,
                FunctionRef<int(RowRange)> work);

}  // namespace bv
