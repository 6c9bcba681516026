/*
 * Checks the conversion of planar YUV 4:4:4 to planar RGB and the quantising of its float matrix
 * and bias to integers. Hand-worked samples pin the arithmetic of the kernel and its _ref twin,
 * and the harness then compares the two over configs chosen around the 16-bit limits. The refusal
 * test spoils a fresh copy of a valid call for each case and expects the same message from both
 * twins. The quantising tests compare against the config that the conversion tests use, so a
 * change to kUsual touches both groups.
 */
#include "morza/kernels/image_convert/image_convert.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;
using testing::ElementsAre;
using Config = image_convert_yuv444p_to_rgb888p_config_t;
using Convert = decltype(image_convert_yuv444p_to_rgb888p);

// The three numbers after the entries are columns, rows and log_scale, in that order. G's chroma
// entries are stored positive and subtracted: with the biases taken off, G is (64 * Y - 22 * U -
// 45 * V) >> 6. The zeros for U in R and for V in B are a condition of the kernel, which refuses a
// nonzero entry there.
constexpr Config kUsual = {{{{64, 0, 88}, {64, 22, 45}, {64, 111, 0}}, 3, 3, 6},
                           {{0, 128, 128}, 3, 0}};

// The returned kernel holds the config pointer, not a copy, so the config must outlive each call
// that the harness makes.
test::Kernel Converter(Convert* convert, const Config* config) {
  return [=](const test::KernelCall& call) {
    const auto& [in, out, threads] = call;
    // The first plane's descriptor stands for all three, so the planes of one image must share a
    // shape and stride.
    const image_yuv444p_t yuv = {*in[0].desc(), in[0].data(), in[1].data(), in[2].data()};
    const image_rgb888p_t rgb = {*out[0].desc(), out[0].data(), out[1].data(), out[2].data()};
    return convert(&yuv, &rgb, config, nullptr, threads);
  };
}

TEST(Convert, GivesHandWorkedValuesByDefault) {
  const Plane y({5, 1}, {128, 255, 0, 100, 81}), u({5, 1}, {128, 128, 128, 50, 90}),
      v({5, 1}, {128, 128, 128, 200, 240});
  const image_yuv444p_t yuv = {*y.desc(), y.data(), u.data(), v.data()};
  for (Convert* convert :
       {image_convert_yuv444p_to_rgb888p, image_convert_yuv444p_to_rgb888p_ref}) {
    const Plane r({5, 1}), g({5, 1}), b({5, 1});
    const image_rgb888p_t rgb = {*r.desc(), r.data(), g.data(), b.data()};
    ASSERT_EQ(convert(&yuv, &rgb, nullptr, nullptr, nullptr), BV_OK);
    // Fourth sample, Y 100, U 50, V 200, with the biases taken off: R = (6400 + 88 * 72) >> 6 =
    // 199, G = (6400 + 22 * 78 - 45 * 72) >> 6 = 76, and B = 6400 - 111 * 78 is negative, so it
    // clips to 0. The first three samples have neutral chroma and must come out as plain grey.
    EXPECT_THAT(r.Samples(), ElementsAre(128, 255, 0, 199, 235));
    EXPECT_THAT(g.Samples(), ElementsAre(128, 255, 0, 76, 15));
    EXPECT_THAT(b.Samples(), ElementsAre(128, 255, 0, 0, 15));
  }
}

TEST(Convert, MatchesItsTwinOnBothSidesOfTheSixteenBitLimits) {
  // With 8-bit samples, the row {1, 0, 256} reaches 255 + 256 * 255 = 65535, the unsigned 16-bit
  // maximum, and a leading 2 makes it 65790. G also goes below zero: 128 * 255 = 32640 fits in
  // 32767, while 129 gives 32895 and chroma entries of 64 and 65 give -32895. A U bias of 2 adds
  // 64 * 2 and lands on 32768, one too far. A Y bias of 2 takes the lowest sum to -32640 - 256 =
  // -32896.
  const Config kConfigs[] = {
      kUsual,
      // Every sum at its limit, with no shift, a middling one and the largest two.
      {{{{1, 0, 256}, {128, 64, 64}, {256, 1, 0}}, 3, 3, 0}, {{0, 0, 0}, 3}},
      {{{{1, 0, 256}, {256, 0, 1}, {256, 1, 0}}, 3, 3, 8}, {{128, 128, 0}, 3}},
      {{{{1, 0, 256}, {128, 64, 64}, {256, 1, 0}}, 3, 3, 15}, {{0, 0, 0}, 3}},
      {{{{1, 0, 256}, {128, 64, 64}, {256, 1, 0}}, 3, 3, 16}, {{0, 0, 0}, 3}},
      // One sum beyond it: R, B, G upwards, G downwards, and G each way through the bias alone.
      {{{{2, 0, 256}, {128, 64, 64}, {256, 1, 0}}, 3, 3, 7}, {{0, 0, 0}, 3}},
      {{{{1, 0, 256}, {128, 64, 64}, {256, 2, 0}}, 3, 3, 7}, {{0, 0, 0}, 3}},
      {{{{1, 0, 256}, {129, 64, 64}, {256, 1, 0}}, 3, 3, 7}, {{0, 0, 0}, 3}},
      {{{{1, 0, 256}, {128, 64, 65}, {256, 1, 0}}, 3, 3, 7}, {{0, 0, 0}, 3}},
      {{{{1, 0, 256}, {128, 64, 64}, {256, 1, 0}}, 3, 3, 7}, {{0, 2, 0}, 3}},
      {{{{1, 0, 256}, {128, 64, 64}, {256, 1, 0}}, 3, 3, 7}, {{2, 0, 0}, 3}},
      {{{{65535, 0, 65535}, {65535, 65535, 65535}, {65535, 65535, 0}}, 3, 3, 16},
       {{16, 128, 127}, 3}},
      // Results that pass 15 bits before they are clipped.
      {{{{200, 0, 100}, {200, 1, 1}, {200, 100, 0}}, 3, 3, 0}, {{0, 0, 0}, 3}},
  };
  test::KernelHarness harness("convert_bwe_range");
  for (const Config& config : kConfigs) {
    // The trace shows the index of the config, which works only because the loop binds by
    // reference into the array.
    SCOPED_TRACE(&config - kConfigs);
    for (const uint32_t width : {3, 17, 128, 131}) {
      const std::vector<test::PlaneShape> planes(3, {width, 5});
      harness.ExpectSame({planes, planes, /*aligned_only=*/true},
                         Converter(image_convert_yuv444p_to_rgb888p, &config),
                         Converter(image_convert_yuv444p_to_rgb888p_ref, &config));
    }
  }
}

TEST(Convert, RefusesBadArguments) {
  struct Call {
    image_yuv444p_t in;
    image_rgb888p_t out;
    Config config = kUsual;
  };
  // The values sit just past what is accepted elsewhere: a bias of 128 passes and 129 does not, a
  // matrix entry of 65535 passes and 65536 does not, and log_scale ends at 16. Where Y and G are
  // both null, the message expected is the one about G.
  const std::pair<void (*)(Call&), const char*> kCases[] = {
      {[](Call& c) {
         c.in.desc.bpp = {2, 2};
       },
       "check_plane_desc_valid: Unsupported bpp, numer"},
      {[](Call& c) { c.out.desc.bpp.denom = 2; }, "denom must be 1 but got 2\n"},
      {[](Call& c) { c.out.desc.stride = 64; }, "unaligned stride 64\n"},
      {[](Call& c) { c.out.desc.width = 5; }, "widths in: 4, out: 5\n"},
      {[](Call& c) { c.in.desc.height = 2; }, "heights in: 2, out: 1\n"},
      {[](Call& c) { c.in.y = c.out.g = nullptr; },
       "check_ptr_valid: Received NULL ptr\ncheck_rgb888p_ptrs_valid: Received invalid G ptr\n"},
      {[](Call& c) { ++c.in.v; }, "check_yuv444p_ptrs_valid: Received invalid V ptr\n"},
      {[](Call& c) { c.config.bias.len = 2; }, "length 3 but got 2"},
      {[](Call& c) { c.config.bias.log_scale = 1; }, "log_scale 0 but got 1"},
      {[](Call& c) { c.config.bias.bias[2] = 129; }, "entry 129 at index 2"},
      {[](Call& c) { c.config.bias.bias[0] = -1; }, "entry -1 at index 0"},
      {[](Call& c) { c.config.matrix.rows = 2; }, "3x3 but got 2x3"},
      {[](Call& c) { c.config.matrix.log_scale = 17; }, "0-16, but got 17"},
      {[](Call& c) { c.config.matrix.matrix[2][2] = 10; }, "got 0 and 10"},
      {[](Call& c) { c.config.matrix.matrix[1][2] = 65536; }, "entry 65536 at index 1x2"},
      {[](Call& c) { c.config.matrix.matrix[2][0] = -1; }, "entry -1 at index 2x0"},
  };
  // One plane can serve as all three because these calls are refused before any sample matters.
  const Plane from({4, 1}), to({4, 1});
  const Call valid = {{*from.desc(), from.data(), from.data(), from.data()},
                      {*to.desc(), to.data(), to.data(), to.data()}};
  test::Workers none(0);
  for (Convert* convert :
       {image_convert_yuv444p_to_rgb888p, image_convert_yuv444p_to_rgb888p_ref}) {
    for (const auto& [spoil, message] : kCases) {
      Call c = valid;
      spoil(c);
      EXPECT_REFUSED(convert(&c.in, &c.out, &c.config, nullptr, nullptr), BV_FAILED, message);
    }
    EXPECT_REFUSED(convert(&valid.in, nullptr, nullptr, nullptr, nullptr), BV_FAILED, "NULL args");
    EXPECT_REFUSED(convert(&valid.in, &valid.out, nullptr, nullptr, none.info()), BV_FAILED,
                   "at least 1");
  }
  // A count of 1 passes the check on the number of threads, but the group has no workers, so the
  // failure comes from running the job instead.
  const thread_info_t no_workers = {none.group(), 1};
  EXPECT_REFUSED(
      image_convert_yuv444p_to_rgb888p(&valid.in, &valid.out, nullptr, nullptr, &no_workers),
      BV_FAILED, "convert_bwe_mt: Failed to execute on thread group\n");
}

TEST(Convert, ReturnsAtOnceFromRowsWithoutBytes) {
  // With zero bytes in a row there is nothing to convert, and stepping through 4294967295 empty
  // rows would still take noticeable time.
  const image_plane_desc_t empty = {0, UINT32_MAX, {1, 1}, 0};
  // The alignment keeps the pointers from being refused before the empty size is looked at.
  alignas(128) uint8_t in = 0, out = 0;
  const image_yuv444p_t yuv = {empty, &in, &in, &in};
  const image_rgb888p_t rgb = {empty, &out, &out, &out};
  for (Convert* convert :
       {image_convert_yuv444p_to_rgb888p, image_convert_yuv444p_to_rgb888p_ref}) {
    EXPECT_AT_ONCE(convert(&yuv, &rgb, nullptr, nullptr, nullptr), BV_OK);
  }
}

TEST(Quantise, FillsTheGivenRowsAndColumns) {
  // At precision 6 each entry is scaled by 64 and rounded: 1.3707 * 64 = 87.7 becomes 88, and
  // 0.3376 * 64 = 21.6 becomes 22.
  image_convert_matrix_t matrix = {{{1, 0, 1.3707f}, {1, 0.3376f, 0.698f}, {1, 1.7324f, 0}}, 3, 3};
  image_convert_quant_matrix_t out = {};
  ASSERT_EQ(image_convert_get_quant_matrix(&matrix, 6, &out), BV_OK);
  EXPECT_EQ(std::memcmp(&out, &kUsual.matrix, sizeof(out)), 0);

  // Now only the first column of the first two rows may be rewritten, as 1 * 2 = 2. The other
  // entries must keep their values from the call above, so out is not cleared in between.
  matrix.cols = 1;
  matrix.rows = 2;
  ASSERT_EQ(image_convert_get_quant_matrix(&matrix, 1, &out), BV_OK);
  const image_convert_quant_matrix_t partial = {{{2, 0, 88}, {2, 22, 45}, {64, 111, 0}}, 1, 2, 1};
  EXPECT_EQ(std::memcmp(&out, &partial, sizeof(out)), 0);
}

TEST(Quantise, RoundsHalvesAwayFromZeroAndSaturates) {
  const auto quantise = [](image_convert_bias_t bias, uint32_t precision) {
    image_convert_quant_bias_t out = {};
    EXPECT_EQ(image_convert_get_quant_bias(&bias, precision, &out), BV_OK);
    EXPECT_EQ(out.log_scale, precision);
    return std::vector(out.bias, out.bias + out.len);
  };
  // 1.25 * 2 = 2.5 goes to 3 and -2.5 to -3, while a NaN is expected as -1.
  EXPECT_THAT(quantise({{1.25f, -1.25f, NAN}, 3}, 1), ElementsAre(3, -3, -1));
  // 1 * 2^31 is one more than an int32_t can hold, so it saturates; half of that still fits.
  EXPECT_THAT(quantise({{1, 0.5f}, 2}, 31), ElementsAre(INT32_MAX, 1 << 30));
  // The scale is far beyond a float's range here. Zero must stay 0, although zero times infinity
  // would be NaN.
  EXPECT_THAT(quantise({{1e-30f, -1, 0}, 3}, UINT32_MAX), ElementsAre(INT32_MAX, INT32_MIN, 0));
}

TEST(Quantise, RefusesWithoutWriting) {
  const image_convert_matrix_t tall = {{}, 3, 4}, wide = {{}, 4, 3};
  const image_convert_bias_t too_long = {{}, 4};
  Config out = kUsual;
  EXPECT_REFUSED(image_convert_get_quant_matrix(nullptr, 1, &out.matrix), BV_FAILED,
                 "image_convert_get_quant_matrix: Received Null Args\n");
  // Both the length and the precision are wrong, and the precision is the one reported.
  EXPECT_REFUSED(image_convert_get_quant_bias(&too_long, 0, &out.bias), BV_FAILED,
                 "image_convert_get_quant_bias: Precision must be positive, but received 0\n");
  EXPECT_REFUSED(image_convert_get_quant_matrix(&tall, 1, &out.matrix), BV_FAILED, "4x3");
  EXPECT_REFUSED(image_convert_get_quant_matrix(&wide, 1, &out.matrix), BV_FAILED, "3x4");
  EXPECT_REFUSED(image_convert_get_quant_bias(&too_long, 1, &out.bias), BV_FAILED, "length 4");
  // One comparison after all the calls covers them together, as each was given a part of the same
  // config.
  EXPECT_EQ(std::memcmp(&out, &kUsual, sizeof(out)), 0);
}

}  // namespace
