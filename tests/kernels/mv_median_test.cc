/*
 * Checks a kernel that reduces each 4x4 block of motion vectors to one vector, and a function that
 * reduces a list of vectors in the same way. The medians of x and y are taken separately. Median()
 * views test planes as vector fields, one vector to a two-byte pixel. Random fields are compared
 * with MedianModel, two-valued blocks with a count of set bits.
 */
#include <bit>

#include "morza/kernels/mv_ds_4x_median/mv_ds_4x_median.h"
#include "tests/kernels/mv_median_model.h"
#include "tests/support/kernel_harness.h"

namespace {

int Median(const test::Plane& in, const test::Plane& out) {
  const mv_field_t from = test::FieldOver(in);
  mv_field_t to = test::FieldOver(out);
  return mv_ds_4x_median(&from, &to);
}

TEST(MvMedian, MatchesItsModel) {
  test::KernelHarness harness("MedianRow");
  for (const uint32_t width : test::kAwkwardWidths) {
    harness.ExpectSame(
        {.inputs = {{4 * width, 12, 2}}, .outputs = {{width, 3, 2}}, .threaded = false},
        [](const test::KernelCall& call) { return Median(call.in[0], call.out[0]); },
        [](const test::KernelCall& call) {
          test::MedianModel(test::FieldOver(call.in[0]), test::FieldOver(call.out[0]));
          return BV_OK;
        });
  }
}

// A network of comparisons that is right for every block of two values is right for all blocks.
TEST(MvMedian, SelectsTheLowerMedianOfEveryTwoValuedBlock) {
  constexpr uint32_t kPatterns = 1 << 16;
  const test::Plane in({4 * kPatterns, 4, 2}), out({kPatterns, 1, 2});
  const mv_field_t from = test::FieldOver(in), to = test::FieldOver(out);
  for (uint32_t pattern = 0; pattern < kPatterns; ++pattern) {
    for (uint32_t i = 0; i < 16; ++i) {
      // Bit i of the pattern sets cell i of its block, counted row by row, so the 65536 blocks
      // side by side cover each 16-bit mask once.
      from.data[i / 4 * from.stride + 4 * pattern + i % 4].x = pattern >> i & 1 ? 127 : -128;
    }
  }
  ASSERT_EQ(Median(in, out), BV_OK);
  for (uint32_t pattern = 0; pattern < kPatterns; ++pattern) {
    // The lower median of 16 values has sorted index 7. Eight high values leave eight low ones at
    // indices 0 to 7, which gives -128; nine leave only seven, so index 7 holds 127.
    ASSERT_EQ(to.data[pattern].x, std::popcount(pattern) > 8 ? 127 : -128) << pattern;
  }
}

TEST(MvMedian, ChecksTheScalingAndAcceptsEmptyFields) {
  const auto run = [](mv_field_t in, mv_field_t out) { return mv_ds_4x_median(&in, &out); };
  EXPECT_REFUSED(run({8, 8}, {2, 1}), BV_FAILED,
                 "mv_ds_4x_median: Invalid scaling 8x8 to 2x1 requested\n");
  // Four times 0x40000001 is 4 modulo 2^32, so a check done in 32 bits would accept these sizes.
  EXPECT_REFUSED(run({4, 4}, {0x40000001, 1}), BV_FAILED, "Invalid scaling");
  EXPECT_REFUSED(run({4, 4}, {1, 0x40000001}), BV_FAILED, "Invalid scaling");
  // The data pointers are null here, so an empty field has to succeed without being read.
  EXPECT_EQ(run({0, 8, 64}, {0, 2, 64}), BV_OK);
  EXPECT_EQ(run({8, 0, 64}, {2, 0, 64}), BV_OK);
}

TEST(MvMedian, FindsTheMedianOfAListOfAnyLength) {
  const auto median = [](const std::vector<mvec_t>& vectors, int32_t count) {
    const mvec_t found = find_median_mvec(vectors.data(), count);
    return std::pair<int, int>(found.x, found.y);
  };
  EXPECT_EQ(median({}, 0), std::pair(0, 0));
  EXPECT_EQ(median({}, -3), std::pair(0, 0));
  EXPECT_EQ(median({{127, -128}}, 1), std::pair(127, -128));
  // The components come from different vectors, so the result need not be one of the inputs.
  EXPECT_EQ(median({{5, -2}, {-1, 9}}, 2), std::pair(-1, -2));

  std::vector<mvec_t> vectors(1000);
  test::FillRandom({reinterpret_cast<uint8_t*>(vectors.data()), 2 * vectors.size()}, 1);
  for (const int32_t count : {3, 4, 9, 16, 17, 1000}) {
    std::vector<int8_t> xs, ys;
    for (int32_t i = 0; i < count; ++i) xs.push_back(vectors[i].x), ys.push_back(vectors[i].y);
    // LowerMedian reorders its argument, hence the copies in xs and ys. The unary plus promotes
    // int8_t to int to match the pair that the lambda returns.
    EXPECT_EQ(median(vectors, count), std::pair(+test::LowerMedian(xs), +test::LowerMedian(ys)));
  }
}

}  // namespace
