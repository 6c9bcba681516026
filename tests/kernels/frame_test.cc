/*
 * Checks the helpers that split rows into bands and run jobs on a thread group, and the byte
 * tables that regroup the elements of a vector. Jobs may run at the same time, so no result may
 * depend on which of them ends first.
 */
#include "morza/kernels/frame.h"

#include "morza/kernels/permute_types.h"
#include "tests/support/fixtures.h"

namespace {

TEST(KernelFrame, TheLastBandTakesTheRemainderAndEmptyOnesAreSkipped) {
  test::Workers workers(4);
  const thread_info_t more_than_workers = {workers.group(), 9};
  const auto band_starts = [&](uint32_t rows) {
    // Bands share no row, so they can write here without a lock. A row that no band visits keeps
    // UINT32_MAX.
    std::vector<uint32_t> starts(rows, UINT32_MAX);
    EXPECT_EQ(bv::ForEachBand("driver", &more_than_workers, rows,
                              [&](bv::RowRange band) {
                                EXPECT_LT(band.begin, band.end);
                                for (uint32_t y = band.begin; y < band.end; ++y)
                                  starts[y] = band.begin;
                              }),
              BV_OK);
    return starts;
  };
  // Four workers cap the nine threads asked for. 7 / 4 gives bands of 1 row and leaves 4 to the
  // last; 2 / 4 gives 0, so three bands are skipped and the last takes both rows.
  EXPECT_EQ(band_starts(7), (std::vector<uint32_t>{0, 1, 2, 3, 3, 3, 3}));
  EXPECT_EQ(band_starts(2), (std::vector<uint32_t>{0, 0}));
}

TEST(KernelFrame, ReturnsTheFirstFailureInJobOrder) {
  test::Workers workers(3);
  const int results[] = {BV_OK, 7, 5};
  // Job 2 may end before job 1, yet the 7 of the lower job wins.
  EXPECT_EQ(bv::RunJobs("driver", workers.group(), 3, [&](uint32_t job) { return results[job]; }),
            7);
}

TEST(KernelFrame, RefusesAGroupThatIsEmptyOrBusy) {
  test::Workers empty(0), busy(2);
  // Not waited for, this run leaves the group busy.
  ASSERT_EQ(bv_thread_group_execute(busy.group(), nullptr, 1, /*wait=*/false), BV_OK);
  for (bv_thread_group_impl_t* group : {empty.group(), busy.group()}) {
    const thread_info_t threads = {group, 2};
    EXPECT_REFUSED(bv::ForEachBand("driver", &threads, 8, [](bv::RowRange) { ADD_FAILURE(); }),
                   BV_FAILED, "driver: Failed to execute on thread group\n");
  }
}

TEST(Permutations, RegroupWholeElements) {
  using namespace bv_ops::permute_types;
  using Table = std::array<uint8_t, 16>;
  EXPECT_EQ((every_fourth_to_start<1, 16>),
            (Table{3, 7, 11, 15, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}));
  EXPECT_EQ((every_fourth_to_end<2, 16>),
            (Table{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 6, 7, 14, 15}));
  for (size_t k = 0; k < bv::kVectorBytes; ++k) {
    // Entry k names the source byte of output byte k, so the second shuffle must undo the first.
    EXPECT_EQ(every_fourth_to_end<1>[three_group_to_four<1>[k]], k);
    EXPECT_EQ(every_fourth_to_end<2>[three_group_to_four<2>[k]], k);
  }
}

}  // namespace
