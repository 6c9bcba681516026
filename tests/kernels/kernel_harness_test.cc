// What the harness must catch in the kernels that it holds.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <sanitizer/asan_interface.h>

#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;
using testing::ElementsAre;
using testing::HasSubstr;

// The messages of the failures that `body` raises on this thread, which fail nothing else.
std::vector<std::string> FailuresOf(const std::function<void()>& body) {
  testing::TestPartResultArray results;
  {
    const testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  std::vector<std::string> messages;
  for (int i = 0; i < results.size(); ++i) {
    messages.emplace_back(results.GetTestPartResult(i).message());
  }
  return messages;
}

TEST(KernelHarness, SeesAWriteAfterTheLastRow) {
  for (const auto placement :
       {test::Placement::kAligned, test::Placement::kSkewed, test::Placement::kTight}) {
    EXPECT_THAT(FailuresOf([&] {
                  const Plane plane({5, 3, 2}, placement);
                  uint8_t* const after = std::to_address(plane.Row(2).end());
                  ASAN_UNPOISON_MEMORY_REGION(after, 1);  // Else the sanitizer stops here.
                  *after = 0;
                }),
                ElementsAre(HasSubstr("The guard after the last row was written.")))
        << static_cast<int>(placement);
  }
}

}  // namespace
