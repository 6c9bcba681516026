// What the harness must catch in the kernels that it holds.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <sanitizer/asan_interface.h>

#include "morza/kernels/image_plane_downshift/image_plane_downshift.h"
#include "morza/kernels/mv_ds_4x_median/mv_ds_4x_median.h"
#include "tests/kernels/mv_median_model.h"
#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;
using testing::AllOf;
using testing::Contains;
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

// A vector path that is the twin in disguise, or that borrows the vector code of another kernel,
// writes the right bytes, yet fails.
TEST(KernelHarness, WantsTheVectorCodeOfTheKernelItself) {
#ifdef HWY_COMPILE_ONLY_STATIC
  GTEST_SKIP() << "The one target is called directly.";
#endif
  const auto twin = [](const test::KernelCall& call) {
    return image_plane_downshift_ref(call.in[0].desc(), call.in[0].data(), call.out[0].desc(),
                                     call.out[0].data(), 8, false);
  };
  const auto with_a_median = [&](const test::KernelCall& call) {
    const Plane in({4, 4, 2}, test::Placement::kTight), out({1, 1, 2});
    test::FillRandom(in.Row(0).first(32), 1);
    const mv_field_t from = test::FieldOver(in);
    mv_field_t to = test::FieldOver(out);
    EXPECT_EQ(mv_ds_4x_median(&from, &to), BV_OK);
    return twin(call);
  };
  const test::KernelCase downshift = {{{40, 3, 2}}, {{40, 3, 1}}};
  test::KernelHarness harness("DownshiftRow");
  const auto ran = [](const char* dispatched) {
    return Contains(AllOf(HasSubstr("code other than DownshiftRow"), HasSubstr(dispatched)));
  };
  EXPECT_THAT(FailuresOf([&] { harness.ExpectSame(downshift, twin, twin); }), ran("{}"));
  EXPECT_THAT(FailuresOf([&] { harness.ExpectSame(downshift, with_a_median, twin); }),
              ran("MedianRow"));
}

}  // namespace
