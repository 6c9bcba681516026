#include <algorithm>
#include <cstring>
#include <thread>

#include "morza/runtime/bv_userdma.h"
#include "tests/support/fixtures.h"

namespace {

using standin::Call;

// High enough that a held transfer is still running when a test looks at it.
constexpr uint32_t kForLong = 1000;

// Returns the flag alone, so that it can serve as a predicate. A call that fails is reported and
// reads as not done.
bool IsDone(const bv_userdma_desc_t& handle) {
  bool done = false;
  EXPECT_EQ(bv_userdma_desc_is_done(&handle, &done), BV_OK);
  return done;
}

TEST(UserDma, BuildsDescriptorsFromTheLowBits) {
  char src = 0, dst = 0;
  bv_userdma_desc_t handles[8];  // At every alignment that a handle can have.
  // Fills the storage with ones, so a field that an init forgets to clear does not pass for zero.
  std::memset(handles, 0xFF, sizeof handles);
  for (bv_userdma_desc_t& handle : handles) {
    // The size is 0x1000005, one bit more than 24 bits hold. Only its low 24 bits may reach the
    // control word, which gives 5 under the top byte 0x60.
    const bv_userdma_1d_params_t line = {&src, &dst, (1 << 24) + 5, 1, 0};
    ASSERT_EQ(bv_userdma_desc_init_1d(&handle, &line), BV_OK);
    EXPECT_TRUE(bv::IsAligned(handle.desc, 32));
    EXPECT_EQ(handle.desc->control, 0x60000005u);
    EXPECT_TRUE(!handle.desc->next && handle.desc->src == &src && handle.desc->dst == &dst);

    // Each of the four sizes and strides is 0x10000 too large and must be cut to its low 16 bits.
    const bv_userdma_2d_params_t rect = {&src, &dst, 0x10001, 0x10002, 0x10003, 0x10004, 0, 1};
    ASSERT_EQ(bv_userdma_desc_init_2d(&handle, &rect), BV_OK);
    EXPECT_EQ(handle.desc->control, 0x51000000u);
    // Two values share a word, the first in the low half: 0x10001 and 0x10002 become 0x20001, and
    // 0x10003 and 0x10004 become 0x40003. These words lie straight behind the part that a 1D
    // descriptor has.
    const uint32_t tail[] = {0, 0x20001, 0x40003, 0};
    EXPECT_EQ(std::memcmp(handle.desc + 1, tail, sizeof tail), 0);
  }
}

TEST(UserDma, LinksABatchBehindARunningOne) {
  // Each descriptor copies what the one before it wrote, so the order shows.
  char cells[6] = "x....";
  bv_userdma_desc_t handles[4];
  for (int i = 0; i < 4; ++i) {
    const bv_userdma_1d_params_t params = {&cells[i], &cells[i + 1], 1};
    ASSERT_EQ(bv_userdma_desc_init_1d(&handles[i], &params), BV_OK);
  }
  // Held before the submit, so the first three copies are still pending when the fourth is linked
  // on.
  standin::HoldUserDma(kForLong);
  ASSERT_EQ(bv_userdma_desc_batch_submit(handles, 3), BV_OK);
  // An empty batch succeeds and must leave the record of the last descriptor alone.
  EXPECT_EQ(bv_userdma_desc_batch_submit(handles, 0), BV_OK);
  EXPECT_EQ(bv_userdma_last_desc, &handles[2]);
  ASSERT_EQ(bv_userdma_desc_submit(&handles[3]), BV_OK);
  EXPECT_EQ(handles[2].desc->next, handles[3].desc);
  EXPECT_FALSE(IsDone(handles[0]));
  EXPECT_STREQ(cells, "x....");

  // Polling the last descriptor is enough, since the chain runs in order and the other three end
  // before it.
  EXPECT_EQ(bv_userdma_desc_poll(&handles[3]), BV_OK);
  EXPECT_TRUE(std::all_of(handles, handles + 4, IsDone));
  EXPECT_STREQ(cells, "xxxxx");

  const bv_userdma_1d_params_t again = {cells, cells, 0};
  // Only handle 0 is set up again. Handle 1 was used up by the first run, so the batch is refused
  // for it, counting from 0.
  bv_userdma_desc_init_1d(&handles[0], &again);
  EXPECT_REFUSED(bv_userdma_desc_batch_submit(handles, 2), BV_FAILED,
                 "bv_userdma_desc_batch_submit: Descriptor 1 must be initialized");
}

TEST(UserDma, EachThreadHasItsOwnEngine) {
  char src = 1, dst = 0;
  const bv_userdma_1d_params_t params = {&src, &dst, 1};
  bv_userdma_desc_t mine;
  bv_userdma_desc_init_1d(&mine, &params);
  standin::HoldUserDma(kForLong);
  ASSERT_EQ(bv_userdma_desc_submit(&mine), BV_OK);

  std::thread([] {
    const bv_userdma_1d_params_t nothing = {};
    bv_userdma_desc_t foreign, handle;
    bv_userdma_desc_init_1d(&foreign, &nothing);
    bv_userdma_desc_init_1d(&handle, &nothing);
    standin::HoldUserDma(kForLong);
    // Starts the engine without the wrapper, so it runs while no last descriptor is recorded for
    // this thread. The submit then has nothing to link to and must fail.
    udma_start(foreign.desc);
    EXPECT_REFUSED(bv_userdma_desc_submit(&handle), BV_FAILED, "Last descriptor not found");
    // foreign lives on this thread's stack, so the engine must be idle before the thread returns.
    EXPECT_EQ(bv_userdma_wait_for_idle(), BV_OK);
  }).join();

  // Neither the wait nor the refused submit on the other thread may have moved this thread's copy
  // on.
  EXPECT_EQ(dst, 0);
  EXPECT_EQ(bv_userdma_wait_for_idle(), BV_OK);
  EXPECT_EQ(dst, 1);
}

TEST(UserDma, BlockingCopiesWriteExactlyTheirBytes) {
  standin::HoldUserDma(kForLong);
  char dst[] = "..........";
  // Two rows of width 2 are read at a stride of 3 and written at a stride of 4: ab lands at 0 and
  // de at 4, while c and f are passed over. The second copy puts x and y at 7 and 8.
  ASSERT_EQ(bv_userdma_memcpy_rect(dst, 2, 2, 4, "abcdef", 3), BV_OK);
  ASSERT_EQ(bv_userdma_memcpy(dst + 7, "xyz", 2), BV_OK);
  EXPECT_STREQ(dst, "ab..de.xy.");
}

TEST(UserDma, BlockingCopiesRefuseWhatADescriptorWouldCut) {
  const test::LogCapture quiet;
  const test::Buffer buffer(1 << 24);
  uint8_t* p = buffer.data();
  // 2^24 is one more than 24 bits hold, and 65536 one more than 16 bits do. Cut to their low bits,
  // these values would all read 0.
  EXPECT_EQ(bv_userdma_memcpy(p, p, 1 << 24), BV_FAILED);
  EXPECT_EQ(bv_userdma_memcpy_rect(p, 1, 65536, 1, p, 1), BV_FAILED);
  EXPECT_EQ(bv_userdma_memcpy_rect(p, 1, 2, 65536, p, 1), BV_FAILED);
  EXPECT_EQ(bv_userdma_memcpy_rect(p, 1, 2, 1, p, 65536), BV_FAILED);
  EXPECT_EQ(bv_userdma_memcpy(nullptr, p, 1), BV_FAILED);
  // No status was asked for, so the refusals came before the engine was touched.
  EXPECT_EQ(standin::CallCount(Call::kUserDmaStatus), 0u);
  EXPECT_EQ(bv_userdma_memcpy(p, p, (1 << 24) - 1), BV_OK);
  EXPECT_EQ(bv_userdma_memcpy_rect(p, 65535, 2, 65535, p, 65535), BV_OK);
}

TEST(UserDma, Refusals) {
  char p[256];
  bv_userdma_desc_t handle;
  EXPECT_REFUSED(bv_userdma_memcpy_rect(p, 200, 1, 128, p, 128), BV_FAILED,
                 "bv_userdma_desc_init_2d: Source stride may not be less than width\n"
                 "bv_userdma_memcpy_rect: Failed to initialize userdma descriptor\n");
  EXPECT_REFUSED(bv_userdma_memcpy_rect(p, 200, 1, 128, p, 200), BV_FAILED, "Destination stride");
  EXPECT_REFUSED(bv_userdma_desc_batch_submit(&handle, -1), BV_FAILED, "cannot be negative");
  standin::Fail(Call::kUserDmaStatus);
  EXPECT_REFUSED(bv_userdma_memcpy(p, p, 1), BV_FAILED,
                 "DMA not idle or running. Submission failed\n"
                 "bv_userdma_memcpy: Failed to submit userdma descriptor\n");
  // The first two status calls pass, so the submit goes through and the third call, in the wait,
  // fails.
  standin::Fail(Call::kUserDmaStatus, /*after=*/2);
  EXPECT_REFUSED(bv_userdma_memcpy_rect(p, 1, 1, 1, p, 1), BV_FAILED,
                 "bv_userdma_memcpy_rect: Failed to wait for userdma idle state\n");

  for (int rc : {bv_userdma_desc_init_1d(&handle, nullptr),
                 bv_userdma_desc_init_2d(&handle, nullptr), bv_userdma_desc_submit(nullptr),
                 bv_userdma_desc_is_done(&handle, nullptr), bv_userdma_desc_poll(nullptr)}) {
    EXPECT_EQ(rc, BV_USERDMA_NULL_ARGUMENT);
  }
}

}  // namespace
