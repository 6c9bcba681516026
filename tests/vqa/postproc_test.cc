/*
 * Feeds the postprocessing stage one frame at a time, as a single tensor element and a detail
 * norm, and checks the score that comes out. The fixture opens the stage and keeps an editable
 * copy of its controls, which take effect through Set. Process builds the tensor, and Score calls
 * it with the float that stands for a given PSNR. The stage dequantises the element, averages over
 * a window, smooths the averages and adds a table value chosen by the norm. Tests of a single
 * frame's arithmetic first choose windows of one frame without smoothing.
 */
#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <cmath>

#include "morza/vqa/postproc/vqa_algo_postproc.h"
#include "tests/support/fixtures.h"

namespace test {
namespace {

using Ctrls = vqa_algo_postproc_ctrls_t;
using Table = std::array<double, 32>;

class Postproc : public testing::Test {
 protected:
  Postproc() {
    EXPECT_EQ(vqa_algo_postproc_init(&ctx_), VQA_OK);
    EXPECT_EQ(vqa_algo_postproc_get_ctrls(&ctx_, &ctrls_), VQA_OK);
    Open();
  }
  ~Postproc() override { vqa_algo_postproc_destroy(&ctx_); }

  void Open() {
    uint8_t byte;
    // The stage opens with no scratch left, though the pointer itself isn't null.
    const vqa_scratch_mgr_t scratch = {&byte, 0};
    const vqa_algo_postproc_open_params_t params = {};
    EXPECT_EQ(vqa_algo_postproc_open(&ctx_, &params, &scratch), VQA_OK);
  }

  int Set() { return vqa_algo_postproc_set_ctrls(&ctx_, &ctrls_); }

  int Process(uint32_t element, uint32_t bytes, nn_quant_params_t quant, double norm = 0) {
    // The tensor covers the first `bytes` bytes of `element`, which are its low bytes on a
    // little-endian machine.
    const image_tensor_t tensor = {{{1, 1, 1}, {bytes, 1}, {.stride_align = 1, .plane_align = 1}},
                                   {&element, bytes}};
    return vqa_algo_postproc_process(&ctx_, &tensor, &quant, &norm, &out_);
  }

  // Of a frame that the network rates at `psnr`, which is 25 plus a multiple of 25 / 8.
  float Score(double psnr, double norm = 0) {
    // PSNR 25 to 50 maps to 0 to 1, so 31.25 is fed as 0.25. Multiples of 1 / 8 are exact in
    // binary, which lets the tests compare scores for equality.
    const auto value = static_cast<float>((psnr - 25) / 25);
    EXPECT_EQ(Process(std::bit_cast<uint32_t>(value), 4, {0, 0, NN_QUANT_TYPE_FLOAT32}, norm),
              VQA_OK);
    return out_.score;
  }

  vqa_algo_postproc_ctx_t ctx_;
  Ctrls ctrls_;
  vqa_algo_postproc_output_t out_ = {};
};

TEST_F(Postproc, AveragesWindowsAndSmoothsThem) {
  ctrls_.temporal_filter.ewma_alpha = 0.75;
  ASSERT_EQ(Set(), VQA_OK);
  for (int round = 0; round < 3; ++round) {
    // Until the first window of three closes, the score is 0 plus the adjustment for a norm of 0,
    // which is −3. The first average, (25 + 50 + 37.5) / 3 = 37.5, is taken without smoothing and
    // held until the next window closes.
    EXPECT_EQ(Score(25, 100), -3);
    EXPECT_EQ(Score(50, 0), -3);
    EXPECT_EQ(Score(37.5, 0), 37.5 + 2);  // A norm of 33.3 is beyond the table.
    EXPECT_EQ(Score(50), 39.5);
    EXPECT_EQ(Score(50), 39.5);
    EXPECT_FLOAT_EQ(Score(50), 0.75 * 37.5 + 0.25 * 50 + 2);  // The norm is down to 25.
    // Leaves a window open with one frame in it. Reopening and resetting must both drop it, or the
    // next round would close its window too early.
    Score(25);
    round == 0 ? Open() : void(vqa_algo_postproc_reset(&ctx_));
  }
}

TEST_F(Postproc, ClosesAWindowThatHasBecomeTooLong) {
  Score(25);
  Score(50);
  // Two frames already wait in the window, so the next one makes three against a limit of one.
  // Their average is 37.5.
  ctrls_.temporal_filter.n_consecutive_frames = 1;
  ASSERT_EQ(Set(), VQA_OK);
  EXPECT_EQ(Score(37.5), 37.5 - 3);
}

TEST_F(Postproc, AdjustsForDetailByItsTable) {
  ctrls_.temporal_filter = {.ewma_alpha = 0, .n_consecutive_frames = 1};
  ASSERT_EQ(Set(), VQA_OK);
  for (int i = 0; i < 32; ++i) {
    const double norm = 25.0 * i / 31;
    EXPECT_NEAR(Score(25, norm), 25 + std::sqrt(norm) - 3, 1e-5);
  }
  // Halfway between the entries at 0 and 25 / 31, the result is the mean of −3 and −2.101973. The
  // square root itself would give about −2.365, so this tells linear interpolation from the curve.
  EXPECT_FLOAT_EQ(Score(25, 0.806452 / 2), 25 - 2.550987);
  EXPECT_EQ(Score(25, -1), 25 - 3);
  // Without interpolation the norm of 4 adds nothing, and 0.25 maps onto 10 to 90 as 30.
  ctrls_.psnr_adjustment.interp_type = VQA_INTERP_TYPE_NONE;
  ctrls_.psnr_adjustment.unnormalize_min = 10;
  ctrls_.psnr_adjustment.unnormalize_max = 90;
  ASSERT_EQ(Set(), VQA_OK);
  EXPECT_EQ(Score(31.25, 4), 10 + 80 / 4);
}

TEST_F(Postproc, DequantizesEveryElementType) {
  ctrls_.temporal_filter = {.ewma_alpha = 0, .n_consecutive_frames = 1};
  ASSERT_EQ(Set(), VQA_OK);
  constexpr struct {
    // Integers become (element + offset) × scale: 0xF0 is 240, and (240 − 242) × 0.25 = −0.5. The
    // 0xAA bytes lie outside the element and must not be read. Floats ignore scale and offset.
    uint32_t element, bytes;
    nn_quant_params_t quant;
    float value;
  } kCases[] = {{0xAAAAAAF0, 1, {0.25f, -242, NN_QUANT_TYPE_UINT8}, -0.5f},
                {0xAAAAF000, 2, {0.25f, -0xF002, NN_QUANT_TYPE_UINT16}, -0.5f},
                {0xC0000004, 4, {0x1p-32f, -4, NN_QUANT_TYPE_UINT32}, 0.75f},
                {std::bit_cast<uint32_t>(0.5f), 4, {9, 9, NN_QUANT_TYPE_FLOAT32}, 0.5f}};
  for (const auto& c : kCases) {
    EXPECT_EQ(Process(c.element, c.bytes, c.quant), VQA_OK);
    EXPECT_EQ(out_.score, 25 + 25 * c.value - 3);
  }
  EXPECT_EQ(Process(0, 4, {1, 0, nn_quant_type_t{4}}), VQA_ERR_FMT_MISMATCH);
  EXPECT_EQ(Process(0, 2, {1, 0, NN_QUANT_TYPE_UINT8}), VQA_ERR_FMT_MISMATCH);
  EXPECT_EQ(Process(0, 1, {1, 0, NN_QUANT_TYPE_FLOAT32}), VQA_ERR_FMT_MISMATCH);
}

TEST_F(Postproc, RefusesControlsOutOfRange) {
  static constexpr Table kHigh = {1, 2, 25.5};
  const struct {
    void (*edit)(vqa_algo_postproc_filter_ctrls_t&, vqa_algo_postproc_adjustment_ctrls_t&);
    const char* message;
  } kCases[] = {
      {[](auto&, auto& a) { a.table_y_len = 31; }, "must have same length! (now it's 32 and 31)"},
      {[](auto& f, auto&) { f.ewma_alpha = NAN; }, "Arg temporal_filter.ewma_alpha out of range"},
      {[](auto& f, auto&) { f.n_consecutive_frames = 0; }, "temporal_filter.n_consecutive_frames"},
      {[](auto&, auto& a) { a.table_x_len = a.table_y_len = 31; }, "psnr_adjustment.table_x_len"},
      {[](auto&, auto& a) { a.interp_type = vqa_interp_type_t{2}; }, "psnr_adjustment.interp_type"},
      {[](auto&, auto& a) { a.table_x_values = kHigh.data(); }, "adjustment.table_x_values[i]"},
      {[](auto&, auto& a) { a.table_y_values = kHigh.data(); }, "adjustment.table_y_values[i]"},
      {[](auto&, auto& a) { a.unnormalize_min = 0.5; }, "psnr_adjustment.unnormalize_min"},
      {[](auto&, auto& a) { a.unnormalize_max = 101; }, "psnr_adjustment.unnormalize_max"}};
  for (const auto& c : kCases) {
    // Starts again from what the stage holds, which undoes the previous edit.
    vqa_algo_postproc_get_ctrls(&ctx_, &ctrls_);
    c.edit(ctrls_.temporal_filter, ctrls_.psnr_adjustment);
    EXPECT_REFUSED(Set(), VQA_ERR_CTRL_RANGE, c.message);
  }
  // The maximum of 101 from the last case is still in place, so the null check must come before
  // the range checks.
  ctrls_.psnr_adjustment.table_y_values = nullptr;
  EXPECT_REFUSED(Set(), VQA_ERR_NULL_ARG, "Received NULL arg");
}

TEST_F(Postproc, CopiesBothTablesOrNeither) {
  const double*& x = ctrls_.psnr_adjustment.table_x_values;
  const double*& y = ctrls_.psnr_adjustment.table_y_values;
  const vqa_algo_postproc_adjustment_ctrls_t& held = ctx_.ctrls.psnr_adjustment;
  const double *builtin_x = x, *builtin_y = y;
  const size_t blocks = standin::LiveHeapBlocks();
  const Table one = {1}, two = {2}, three = {3};
  x = one.data();
  ASSERT_EQ(Set(), VQA_OK);
  const double* copy = held.table_x_values;
  EXPECT_NE(copy, one.data());

  x = two.data();
  y = three.data();
  // The block for x exists already, so this hits the first allocation for y. It has to happen
  // before x is overwritten, or x would hold 2 beside the old y.
  standin::Fail(standin::Call::kAllocate);
  EXPECT_REFUSED(Set(), VQA_ERR_NO_MEMORY, "allocate for postproc psnr adustment table y values");
  EXPECT_EQ(held.table_x_values[0], 1);
  EXPECT_EQ(held.table_y_values, builtin_y);
  ASSERT_EQ(Set(), VQA_OK);

  // The stage's own arrays may come back, even in each other's place.
  vqa_algo_postproc_get_ctrls(&ctx_, &ctrls_);
  ASSERT_EQ(Set(), VQA_OK);
  // Each source is now the other's destination. Copying x straight into place would destroy the
  // values that y still needs.
  std::swap(x, y);
  ASSERT_EQ(Set(), VQA_OK);
  EXPECT_EQ(held.table_x_values, copy);
  EXPECT_EQ(held.table_x_values[0], 3);
  EXPECT_EQ(held.table_y_values[0], 2);

  // After the swap, `y` points at the stage's own block for x, which holds 3. It must be read
  // before x returns to the built-in table and that block is freed, leaving one block for y.
  x = builtin_x;
  ASSERT_EQ(Set(), VQA_OK);
  EXPECT_EQ(held.table_x_values, builtin_x);
  EXPECT_EQ(held.table_y_values[0], 3);
  EXPECT_EQ(standin::LiveHeapBlocks(), blocks + 1);
}

}  // namespace
}  // namespace test
