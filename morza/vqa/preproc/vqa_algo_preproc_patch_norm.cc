/*
 * Finds the patch of a plane with the largest sum of bytes, or sums a single patch. The scalar
 * search adds up every candidate anew. The vector search fills a table of block sums in parallel
 * stripes, integrates it on the calling thread, and then gets a candidate's sum from four of its
 * words. Both go through BestCandidate, so they visit the same candidates and settle ties alike. A
 * single patch is split by rows among the workers, which add to one atomic total. Nothing is kept
 * between calls, and the table lives in the caller's scratch.
 */
#include "morza/vqa/preproc/vqa_algo_preproc_patch_norm.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>

#include "morza/engine/workers.h"
#include "morza/runtime/memory.h"
#include "morza/vqa/preproc/vqa_algo_preproc_kernels.h"
#include "morza/vqa/preproc/vqa_algo_preproc_stripes.h"

using bv::kVectorBytes;
using namespace vqa_algo_preproc;

namespace {

using PatchCtrls = vqa_algo_preproc_patch_ctrls_t;

// What the two operations ask of their scratch, in rows of whole vectors. Callers size their
// buffers by these, so they stay whatever part the kernels use.
uint64_t SearchScratch(uint32_t width, uint32_t height) {
  // Enough for the table of FindMaxPatchVec: one of its rows has a 4-byte word for every 4
  // columns, so no more bytes than the plane is wide, and there are at most `height` such rows.
  // The 64-bit factor keeps the product from wrapping.
  return bv::RoundUp(width, kVectorBytes) * (uint64_t{height} + 2);
}

uint64_t SumScratch(uint32_t width, uint32_t num_threads) {
  return bv::RoundUp(width, kVectorBytes) * num_threads;
}

bool CheckScratchLength(const char* caller, const void* scratch, uint32_t size, uint64_t need) {
  // The bytes skipped to reach the first aligned address count too: from address 100 to 128 they
  // are 28.
  need += bv::AlignmentGap(bv::AddressOf(scratch), kVectorBytes);
  BV_REQUIRE(need <= size, false, "%s, invalid scratch len: %lu, requires %lu", caller, size, need);
  return true;
}

uint32_t OnePatchSumRef(const Area& area) {
  uint32_t sum = 0;
  for (uint32_t y = 0; y < area.height; ++y) {
    const uint8_t* row = bv::Row(area.data, area.stride, y);
    sum = std::accumulate(row, row + area.width, sum);
  }
  return sum;
}

// `sum_at(x, y)` is the sum of the patch with that corner.
template <class SumAt>
vqa_algo_preproc_patch_t BestCandidate(const Area& plane, const PatchCtrls& patch, SumAt sum_at) {
  // Starts from a sum of 0 and takes only larger ones, so the first of equal patches wins, and a
  // plane of zeros gives the corner 0, 0.
  vqa_algo_preproc_patch_t best = {};
  // Adding on the left avoids an unsigned underflow when the plane is smaller than a patch. With
  // 1080 rows, a patch of 256 and a step of 128, the last y is 768. A step of 0 would never end.
  for (uint32_t y = 0; y + patch.height <= plane.height; y += patch.search_scanline) {
    for (uint32_t x = 0; x + patch.width <= plane.width; x += patch.search_stride) {
      const uint32_t sum = sum_at(x, y);
      if (sum > best.sum) best = {x, y, sum};
    }
  }
  return best;
}

int FindMaxPatchRef(const Area& plane, const PatchCtrls& patch, vqa_algo_preproc_patch_t* out) {
  BV_REQUIRE(patch.n_top_patches == 1, VQA_ERR_CTRL_RANGE, "Only 1 top patch is supported now.");
  *out = BestCandidate(plane, patch, [&](uint32_t x, uint32_t y) {
    return OnePatchSumRef(
        {bv::Row(plane.data, plane.stride, y) + x, plane.stride, patch.width, patch.height});
  });
  return VQA_OK;
}

// One word for each whole block of kSearchAlignment columns and `block_height` rows of a plane.
struct BlockTable {
  uint32_t* Row(uint32_t row) const { return words + size_t{row} * columns; }

  // Makes each block's sum that of all blocks up to it in both directions. These may wrap, since
  // only their differences count.
  void Integrate() const {
    // Rows go from the top, since each adds the finished row above it. Blocks 1 2 over 3 4 become
    // 1 3 over 4 10.
    for (uint32_t row = 0; row < rows; ++row) {
      uint32_t* sums = Row(row);
      std::partial_sum(sums, sums + columns, sums);
      if (row > 0) std::transform(sums, sums + columns, Row(row - 1), sums, std::plus());
    }
  }

  // Once integrated: the sum of the plane above and to the left of a corner of blocks.
  uint32_t SumBefore(uint32_t x, uint32_t y) const {
    // The corner must lie on block edges, or the divisions would move it to another corner. At the
    // plane's left or top edge nothing precedes it, and there is no word to read.
    const uint32_t column = x / kSearchAlignment, row = y / block_height;
    return column == 0 || row == 0 ? 0 : Row(row - 1)[column - 1];
  }

  uint32_t* words;
  uint32_t block_height;
  uint32_t columns;
  uint32_t rows;
};

int ComputeStripeSumFrameMT(const Area& plane, const BlockTable& table,
                            bv_thread_group_impl_t* group) {
  // A row of the table belongs to one stripe alone, so the workers need no lock.
  return ForEachStripe(__func__, group, WorkerCount(group), table.rows, [&](bv::RowRange rows) {
    for (uint32_t row = rows.begin; row < rows.end; ++row) {
      const uint32_t y = row * table.block_height;
      StripeSumKernel(plane.Rows({y, y + table.block_height}), table.Row(row));
    }
  });
}

// Every candidate is made of whole blocks. So the plane is read once, and a sum takes four words.
int FindMaxPatchVec(const Area& plane, const PatchCtrls& patch, uint32_t* scratch,
                    bv_thread_group_impl_t* group, vqa_algo_preproc_patch_t* out) {
  // Every patch edge must fall between blocks, and a block may have no more rows than
  // StripeSumKernel can add up. A patch height of 384 with a step of 64 gives 64; 256 with 256
  // gives 128.
  const uint32_t block_height =
      std::gcd(std::gcd(patch.height, patch.search_scanline), kMaxStripeRows);
  // Columns and rows beyond the last whole block are dropped, as no candidate reaches them.
  const BlockTable table = {scratch, block_height, plane.width / kSearchAlignment,
                            plane.height / block_height};
  if (int rc = ComputeStripeSumFrameMT(plane, table, group)) return rc;
  table.Integrate();
  *out = BestCandidate(plane, patch, [&](uint32_t x, uint32_t y) {
    // With the blocks 1 2 over 3 4, the last one alone is 10 - 4 - 3 + 1 = 4.
    const uint32_t right = x + patch.width, bottom = y + patch.height;
    return table.SumBefore(right, bottom) - table.SumBefore(x, bottom) - table.SumBefore(right, y) +
           table.SumBefore(x, y);
  });
  return VQA_OK;
}

int ComputeOnePatchSumMT(const Area& area, bv_thread_group_impl_t* group, uint32_t process_mode,
                         uint32_t* sum) {
  const auto sum_of = process_mode == VQA_PROCESS_MODE_BWE ? OnePatchSumKernel : OnePatchSumRef;
  return ForEachStripe(__func__, group, WorkerCount(group), area.height, [&](bv::RowRange rows) {
    // Stripes may finish in any order, and the atomic addition still gives the same total. It adds
    // to what `*sum` holds, so the caller has to set that to 0 first.
    if (rows.begin != rows.end) std::atomic_ref(*sum).fetch_add(sum_of(area.Rows(rows)));
  });
}

}  // namespace

int vqa_algo_preproc_patch_norm_max_patch_get_scratch_req(uint32_t width, uint32_t height,
                                                          uint32_t num_threads, uint32_t* bytes) {
  *bytes = std::max(SearchScratch(width, height) + kVectorBytes, SumScratch(width, num_threads));
  return VQA_OK;
}

int vqa_algo_preproc_patch_norm_max_patch_get_worst_scratch_req(uint32_t* bytes) {
  return vqa_algo_preproc_patch_norm_max_patch_get_scratch_req(kBudgetWidth, kBudgetHeight,
                                                               bv::VectorWorkerCount(), bytes);
}

int vqa_algo_preproc_patch_norm_max_patch(uint32_t width, uint32_t height, uint32_t stride,
                                          const vqa_algo_preproc_patch_ctrls_t* patch,
                                          const uint8_t* plane, void* scratch,
                                          uint32_t scratch_size, bv_thread_group_impl_t* group,
                                          uint32_t process_mode, vqa_algo_preproc_patch_t* out) {
  *out = {};
  const Area area = {plane, stride, width, height};
  if (process_mode != VQA_PROCESS_MODE_BWE) return FindMaxPatchRef(area, *patch, out);
  if (!CheckScratchLength(__func__, scratch, scratch_size, SearchScratch(width, height))) {
    return VQA_ERR_SCRATCH;
  }
  auto* words = reinterpret_cast<uint32_t*>(bv::RoundUp(bv::AddressOf(scratch), kVectorBytes));
  return FindMaxPatchVec(area, *patch, words, group, out);
}

int vqa_algo_preproc_patch_norm_one_patch_sum(uint32_t stride,
                                              const vqa_algo_preproc_patch_ctrls_t* patch,
                                              const uint8_t* plane, void* scratch,
                                              uint32_t scratch_size, bv_thread_group_impl_t* group,
                                              uint32_t process_mode, uint32_t* sum) {
  *sum = 0;
  const uint64_t need = SumScratch(patch->width, WorkerCount(group));
  if (process_mode == VQA_PROCESS_MODE_BWE &&
      !CheckScratchLength(__func__, scratch, scratch_size, need)) {
    return VQA_ERR_SCRATCH;
  }
  return ComputeOnePatchSumMT({plane, stride, patch->width, patch->height}, group, process_mode,
                              sum);
}
