// The main of every test program.
#include <gtest/gtest.h>

#include "morza/runtime/log.h"
#include "platform/os/control.h"

namespace {

// Fails a test that leaves something taken, and gives the next one the platform's defaults.
class Housekeeper : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& /*test*/) override {
    log_mask_ = bv_log_get_mask();
    heap_blocks_ = standin::LiveHeapBlocks();
    threads_ = standin::LiveThreads();
    map_references_ = standin::LiveMapReferences();
  }

  void OnTestEnd(const testing::TestInfo& /*test*/) override {
    EXPECT_EQ(standin::LiveHeapBlocks(), heap_blocks_) << "The test leaks heap blocks.";
    EXPECT_EQ(standin::LiveThreads(), threads_) << "The test leaves threads running.";
    EXPECT_EQ(standin::LiveMapReferences(), map_references_) << "The test leaves buffers mapped.";
    standin::Reset();
    bv_log_set_mask(log_mask_);
  }

  uint32_t log_mask_ = 0;
  size_t heap_blocks_ = 0;
  size_t threads_ = 0;
  size_t map_references_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new Housekeeper);
  return RUN_ALL_TESTS();
}
