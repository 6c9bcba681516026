/*
 * Runs the preprocessing stage from a video frame to a 256 × 256 RGB patch and its detail norm.
 * Assess opens the stage for a frame, processes it and returns a copy of the results. Expected
 * colours come from the stage itself, run on a crop of the patch, while NormAt works out expected
 * norms separately. Controls survive reopening, so a region stays in force until it is changed.
 * RgbOfCrop turns the region off and overwrites the fixture's results, so it has to run before a
 * test sets its region.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "morza/image/plane_ops.h"
#include "morza/vqa/preproc/vqa_algo_preproc.h"
#include "tests/support/fixtures.h"

namespace test {
namespace {

using standin::Call;
using testing::FieldsAre;
using Ctrls = vqa_algo_preproc_ctrls_t;

constexpr uint32_t kSide = 256, kWidth = 640, kHeight = 400;

struct Patch {
  std::vector<uint8_t> rgb;
  double norm;
};

class Preproc : public testing::Test {
 protected:
  Preproc() {
    standin::SetVectorContexts(3);
    // Init must set whatever the stage later relies on, as nothing here starts out as zero.
    std::memset(static_cast<void*>(&ctx_), 0xEE, sizeof ctx_);
    EXPECT_EQ(vqa_algo_preproc_init(&ctx_), VQA_OK);
    tensor_.desc = {{kSide, kSide, 3}, {1, 1}, {.stride_align = 1, .plane_align = 1}};
    tensor_.buf = {rgb_.data(), kSide * kSide * 3};
    EXPECT_EQ(image_tensor_init(&tensor_, &tensor_.desc, &tensor_.buf), BV_OK);
  }
  ~Preproc() override { vqa_algo_preproc_destroy(&ctx_); }

  int Open(vqa_open_params_t params, uint32_t missing_bytes = 0) {
    vqa_scratch_mgr_t scratch = {scratch_.data(), 0};
    EXPECT_EQ(vqa_algo_preproc_get_scratch_size(&ctx_, &scratch.remaining), VQA_OK);
    scratch.remaining -= missing_bytes;
    return vqa_algo_preproc_open(&ctx_, &params, &scratch);
  }

  // Reads the controls, edits them and writes the whole set back, so an edit touches just the
  // fields it names.
  template <class Edit>
  int Change(Edit edit) {
    Ctrls ctrls;
    EXPECT_EQ(vqa_algo_preproc_get_ctrls(&ctx_, &ctrls), VQA_OK);
    edit(ctrls);
    return vqa_algo_preproc_set_ctrls(&ctx_, &ctrls);
  }

  int SetRegion(uint32_t x, uint32_t y, bool enable = true) {
    return Change([&](Ctrls& ctrls) {
      ctrls.roi = {x, y, x + kSide, y + kSide};
      ctrls.roi_enable = enable;
    });
  }

  int Process(const Frame& frame) {
    return vqa_algo_preproc_process(&ctx_, frame.image(), &tensor_, &norm_);
  }

  Patch Assess(const Frame& frame) {
    const image_fmt_desc_t& desc = frame.image()->fmt_desc;
    EXPECT_EQ(Open({desc.fmt, desc.width, desc.height}), VQA_OK);
    EXPECT_EQ(Process(frame), VQA_OK);
    return {rgb_, norm_};
  }

  // What a frame of just the patch at (x, y) gives. Chroma is cut at the pair that holds the pixel.
  std::vector<uint8_t> RgbOfCrop(const Frame& frame, uint32_t x, uint32_t y) {
    const Frame crop(IMAGE_FMT_NV12, kSide, kSide);
    for (uint32_t row = 0; row < kSide; ++row) {
      // For a patch at (129, 7), luma starts at column 129 but chroma at byte 128, the start of a
      // U and V pair. Chroma rows count from the patch: its second row still uses chroma row 3,
      // though row 8 of the frame belongs to chroma row 4.
      std::memcpy(crop.Row(0, row), frame.Row(0, y + row) + x, kSide);
      std::memcpy(crop.Row(1, row / 2), frame.Row(1, y / 2 + row / 2) + (x & ~1), kSide);
    }
    EXPECT_EQ(SetRegion(0, 0, false), VQA_OK);
    return Assess(crop).rgb;
  }

  const Buffer scratch_{12 << 20};
  vqa_algo_preproc_ctx_t ctx_;
  std::vector<uint8_t> rgb_ = std::vector<uint8_t>(kSide * kSide * 3);
  image_tensor_t tensor_;
  double norm_ = -1;
};

// Of the default kernel, over the windows that the frame has.
double NormAt(const Frame& frame, uint32_t left, uint32_t top) {
  double sum = 0;
  // Filtered pixel (0, 0) is centred on frame pixel (1, 1), hence the offset of one. At (384, 144)
  // the frame has 254 × 254 windows left, but the sum is still divided by 256 × 256, as if the
  // others were 0.
  for (uint32_t y = top + 1; y < std::min(top + 1 + kSide, kHeight - 1); ++y) {
    const uint8_t *above = frame.Row(0, y - 1), *row = frame.Row(0, y),
                  *below = frame.Row(0, y + 1);
    for (uint32_t x = left + 1; x < std::min(left + 1 + kSide, kWidth - 1); ++x) {
      sum += std::min(std::abs(4 * row[x] - row[x - 1] - row[x + 1] - above[x] - below[x]), 255);
    }
  }
  return sum / (kSide * kSide);
}

TEST_F(Preproc, ConvertsEachFormatToTheSameColour) {
  constexpr struct {
    image_fmt_t fmt;
    // Read as little-endian words, 0xA060A060 puts U first and 0x60A060A0 puts V first. In P010,
    // 0x64C0 holds the 10-bit value 403, or 100.75 in 8 bits, which must be cut to 100 and not
    // rounded up.
    uint32_t luma, chroma;  // Four bytes of each plane: Y 100, U 96 and V 160.
  } kCases[] = {{IMAGE_FMT_NV12, 0x64646464, 0xA060A060},
                {IMAGE_FMT_NV21, 0x64646464, 0x60A060A0},
                {IMAGE_FMT_P010, 0x64C064C0, 0xA0C060C0}};
  for (const auto& c : kCases) {
    const Frame frame(c.fmt, kSide, kSide);
    auto* chroma = reinterpret_cast<uint32_t*>(frame.Row(1, 0));
    // The luma plane runs up to the chroma plane, so the chroma pointer also ends this fill.
    std::fill(reinterpret_cast<uint32_t*>(frame.Row(0, 0)), chroma, c.luma);
    std::fill(chroma, reinterpret_cast<uint32_t*>(frame.Row(1, kSide / 2)), c.chroma);
    const Patch patch = Assess(frame);
    EXPECT_THAT(std::span(patch.rgb).first(3), testing::ElementsAre(144, 88, 44));
    // Comparing the buffer with itself three bytes on shows that each pixel equals the one before
    // it.
    EXPECT_TRUE(std::equal(patch.rgb.begin() + 3, patch.rgb.end(), patch.rgb.begin()));
  }
}

TEST_F(Preproc, FindsTheMostDetailedPatchAtAnyStep) {
  constexpr struct {
    // Each position lies on its search grid: 340 = 17 × 20 and 132 = 3 × 44.
    uint32_t stride, scanline, x, y;
  } kCases[] = {{128, 128, 256, 128}, {20, 44, 340, 132}};
  for (const auto& c : kCases) {
    const Frame frame(IMAGE_FMT_NV12, kWidth, kHeight);
    FillRandom({frame.Row(1, 0), frame.Row(1, kHeight / 2)}, 1);
    // The random block starts one pixel in from the patch, so its pixels are exactly the centres
    // of the patch's windows, and a neighbouring candidate covers fewer of them.
    for (uint32_t y = 1; y <= kSide; ++y) FillRandom({frame.Row(0, c.y + y) + c.x + 1, kSide}, y);
    const std::vector<uint8_t> expected = RgbOfCrop(frame, c.x, c.y);
    EXPECT_EQ(norm_, 0);  // A frame of one patch has no candidate.

    Change([&](Ctrls& ctrls) { ctrls.patch = {kSide, kSide, c.stride, c.scanline, 1}; });
    const Patch patch = Assess(frame);
    EXPECT_EQ(patch.norm, NormAt(frame, c.x, c.y));
    EXPECT_TRUE(patch.rgb == expected);
  }
}

TEST_F(Preproc, CutsAnyRegionFromAFrameOfAnyStride) {
  constexpr struct {
    // The regions start at even and odd positions. The last one touches the frame's right and
    // bottom edges, as 384 + 256 = 640 and 144 + 256 = 400, so two columns and rows of the patch
    // have no filtered value.
    uint32_t stride, x, y;
  } kCases[] = {{640, 128, 64}, {2048, 128, 64}, {4096, 128, 64}, {640, 129, 7},
                {640, 30, 2},   {640, 383, 143}, {640, 384, 144}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.stride << ": " << c.x << ", " << c.y);
    const Frame frame(IMAGE_FMT_NV12, kWidth, kHeight, c.stride);
    FillRandom(frame.buffer().bytes(), c.x);
    const std::vector<uint8_t> expected = RgbOfCrop(frame, c.x, c.y);
    ASSERT_EQ(Open({IMAGE_FMT_NV12, kWidth, kHeight}), VQA_OK);
    ASSERT_EQ(Process(frame), VQA_OK);  // Leaves values all over the filter's plane.
    // Only the region is filtered from here on, so values left from the whole frame must not leak
    // into the norm where the patch has no windows.
    ASSERT_EQ(SetRegion(c.x, c.y), VQA_OK);
    for (const uint32_t mode : {VQA_PROCESS_MODE_REF, VQA_PROCESS_MODE_BWE}) {
      vqa_algo_preproc_set_process_mode(&ctx_, mode);
      const Patch patch = Assess(frame);
      EXPECT_EQ(patch.norm, NormAt(frame, c.x, c.y));
      EXPECT_TRUE(patch.rgb == expected);
    }
  }
}

TEST_F(Preproc, ChecksFrameAndTensor) {
  const Frame frame(IMAGE_FMT_NV12, 300, 300);
  EXPECT_REFUSED(Process(frame), VQA_ERR_STATE, "Attempting to call from incorrect state: 1");
  ASSERT_EQ(Open({IMAGE_FMT_NV12, 300, 300}), VQA_OK);
  EXPECT_REFUSED(Process(Frame(IMAGE_FMT_NV12_Y, 2, 2)), VQA_ERR_FMT_MISMATCH,
                 "IsInImageFmtValid: Received invalid input image fmt: 2");
  // A supported format that differs from the opened one is logged and still processed, hence
  // VQA_OK.
  EXPECT_REFUSED(Process(Frame(IMAGE_FMT_P010, 300, 300)), VQA_OK,
                 "fmt (17) is different from fmt (1) specified in current opened session !");
  EXPECT_REFUSED(Process(Frame(IMAGE_FMT_NV12, 300, 302)), VQA_ERR_RES_MISMATCH,
                 "300x302, expects 300x300");
  // Aligned to 64, a width of 300 gives a stride of 320, which is no multiple of 128.
  EXPECT_REFUSED(Process(Frame(IMAGE_FMT_NV12, 300, 300, 64)), VQA_ERR_FMT_MISMATCH,
                 "plane 0 has unaligned stride 320");
  // One row fewer leaves 255 × 256 × 3 = 195840 bytes. The height stays reduced for the next
  // check, so a null buffer is reported ahead of the size.
  --tensor_.desc.shape.height;
  EXPECT_REFUSED(Process(frame), VQA_ERR_TENSOR, "insufficient size: 195840, expected: 196608");
  tensor_.buf.ptr = nullptr;
  EXPECT_REFUSED(Process(frame), VQA_ERR_TENSOR, "null buffer");
}

TEST_F(Preproc, RefusesControlsAndKeepsTheEarlierOnes) {
  static constexpr int8_t kSum3[9] = {3}, kSumMinus4[9] = {-4}, kSum16[9] = {16};
  constexpr int kRange = VQA_ERR_CTRL_RANGE, kInvalid = VQA_ERR_INVALID_PARAM;
  const struct {
    void (*edit)(Ctrls&);
    int result;
    const char* message;
  } kCases[] = {
      {[](Ctrls& c) { c.filter.kernel = nullptr; }, VQA_ERR_NULL_ARG, "Received NULL arg"},
      {[](Ctrls& c) { c.filter.kernel_len = 25; }, kRange,
       "ValidateCtrls: Arg filter.kernel_len out"},
      {[](Ctrls& c) { c.patch.width = 128; }, kRange, "Arg patch.width out of range"},
      {[](Ctrls& c) { c.patch.height = 257; }, kRange, "Arg patch.height out of range"},
      {[](Ctrls& c) { c.patch.search_stride = 2; }, kRange, "Arg patch.search_stride out"},
      {[](Ctrls& c) { c.patch.search_scanline = 260; }, kRange, "Arg patch.search_scanline out"},
      {[](Ctrls& c) { c.patch.n_top_patches = 2; }, kRange, "Arg patch.n_top_patches out"},
      {[](Ctrls& c) { c.roi.br_y = 1921; }, kRange, "Arg roi.br_y out of range"},
      {[](Ctrls& c) { c.filter.kernel = kSum3; }, kInvalid, "invalid kernel sum=3,"},
      {[](Ctrls& c) { c.filter.kernel = kSumMinus4; }, kInvalid, "invalid kernel sum=-4,"},
      {[](Ctrls& c) { c.patch.search_stride = 6; }, kRange, "search_stride not aligned to 4!"},
      {[](Ctrls& c) { c.patch.search_scanline = 6; }, kRange, "search_scanline not aligned to 4!"},
      {[](Ctrls& c) { c.roi_enable = c.roi.tl_x = 1; }, kInvalid, "invalid RoI=[1, 0, 256, 256]"},
      {[](Ctrls& c) { c.filter.kernel = kSum16; }, VQA_ERR_NO_MEMORY,
       "set_array_ctrl: Unable to allocate for preproc ctrls filter kernel"}};
  const Ctrls before = ctx_.ctrls;
  // Armed once for the whole loop and spent by the last case, the one with valid controls. The
  // others must be refused before they allocate anything.
  standin::Fail(Call::kAllocate);
  for (const auto& c : kCases) {
    EXPECT_REFUSED(Change(c.edit), c.result, c.message);
    EXPECT_EQ(std::memcmp(&ctx_.ctrls.patch, &before.patch, sizeof before.patch), 0);
    EXPECT_EQ(ctx_.ctrls.filter.kernel, before.filter.kernel);
  }
}

TEST_F(Preproc, FiltersWithItsOwnCopyOfTheKernel) {
  int8_t identity[9] = {0, 0, 0, 0, 16};
  ASSERT_EQ(Change([&](Ctrls& ctrls) { ctrls.filter.kernel = identity; }), VQA_OK);
  // Clearing the caller's array would bring the norm to 0 if the stage had kept the pointer. With
  // its copy, each filtered pixel is 16 × 77 / 16 = 77, and so is their average.
  identity[4] = 0;
  const Frame frame(IMAGE_FMT_NV12, 300, 300);
  image_mem_fill(frame.image(), 77);
  EXPECT_EQ(Assess(frame).norm, 77);
}

TEST_F(Preproc, HoldsTheRegionAgainstTheFrame) {
  ASSERT_EQ(SetRegion(100, 100), VQA_OK);
  // The region was accepted before a frame size was known. Clipped to 300 it is 200 pixels wide,
  // too small for a patch, while a side of 356 holds it exactly.
  EXPECT_REFUSED(Open({IMAGE_FMT_NV12, 300, 300}), VQA_ERR_INVALID_PARAM, "[100, 100, 300, 300]");
  ASSERT_EQ(Open({IMAGE_FMT_NV12, 356, 356}), VQA_OK);
  EXPECT_REFUSED(SetRegion(101, 0), VQA_ERR_INVALID_PARAM, "[101, 0, 356, 256]");
  // A disabled region isn't held to the patch size, but it is still clipped to the open frame.
  EXPECT_EQ(SetRegion(200, 300, false), VQA_OK);
  EXPECT_THAT(ctx_.ctrls.roi, FieldsAre(200, 300, 356, 356));
}

TEST_F(Preproc, BudgetsForFullHdInEitherOrientation) {
  for (const uint32_t contexts : {4, 12}) {
    standin::SetVectorContexts(contexts);
    uint32_t size = 0;
    EXPECT_EQ(vqa_algo_preproc_get_scratch_size(&ctx_, &size), VQA_OK);
    // The last term grows with the number of contexts and stops at eight, so 12 contexts need no
    // more than 8 would.
    EXPECT_EQ(size, 5529600 + (1920 * 1152 + 128) + (1920 * 1082 + 128) + 1441792 + 256 +
                        36992 * std::min(contexts, 8u));
  }
  const size_t threads = standin::LiveThreads();
  EXPECT_REFUSED(Open({IMAGE_FMT_NV12, 256, 256}, 1), VQA_ERR_SCRATCH, "Received invalid scratch");
  EXPECT_REFUSED(Open({IMAGE_FMT_NV12, 1920, 1920}), VQA_ERR_NO_MEMORY,
                 "InitPatchNormScratch: Failed to allocate stack for patch norm scratch");
  // This one runs out only after the workers have started.
  EXPECT_REFUSED(Open({IMAGE_FMT_NV12, 1920, 1500}), VQA_ERR_NO_MEMORY, "InitUV444Upscaling");
  // Failed opens must stop the workers they have started.
  EXPECT_EQ(standin::LiveThreads(), threads);
  EXPECT_EQ(Open({IMAGE_FMT_P010, 1920, 1080}), VQA_OK);
  EXPECT_EQ(Open({IMAGE_FMT_P010, 1080, 1920}), VQA_OK);
  // Twelve contexts give eight workers. Two opens in a row add eight threads and not sixteen, so
  // reopening replaces the earlier workers.
  EXPECT_EQ(standin::LiveThreads(), threads + 8);
}

TEST_F(Preproc, SupportsExactlyTheFramesThatItsBudgetHolds) {
  const auto supported = [&](uint32_t width, uint32_t height) {
    const vqa_open_params_t params = {IMAGE_FMT_NV12, width, height};
    return vqa_algo_preproc_query_open_params_supported(&ctx_, &params);
  };
  EXPECT_TRUE(supported(1920, 1080) && supported(1080, 1920));
  EXPECT_FALSE(supported(1920, 1920) || supported(1920, 1440) || supported(1440, 1920));
  // Around the largest height of a 1920 wide frame, and the largest width of a 1920 high one.
  for (uint32_t side = 1400; side <= 1440; ++side) {
    for (const auto& [width, height] : {std::pair(1920u, side), std::pair(side, 1920u)}) {
      // The query has to agree with a real open for each size, in both orientations. Going up by
      // one pixel also covers odd sizes and the exact point where the budget runs out.
      EXPECT_EQ(supported(width, height), Open({IMAGE_FMT_NV12, width, height}) == VQA_OK)
          << width << "x" << height;
    }
  }
}

}  // namespace
}  // namespace test
