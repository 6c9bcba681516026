// The two network libraries, run through the adapter.
#include <gmock/gmock.h>

#include <algorithm>

#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "morza/super_res/super_res_post_proc.h"
#include "platform/include/super_res_networks.h"
#include "platform/include/vqa_networks.h"
#include "platform/synthetic/picture.h"
#include "tests/kavi/kavi_fixtures.h"
#include "tests/support/kernel_harness.h"

namespace test {
namespace {

using synthetic::Picture;

// The declaration in the library's header gives both the type and the name of the symbol, which is
// looked up in the loaded library and called without arguments.
#define CALL(library, function) (library).Find<decltype(function)>(#function)()

// Fills all channels of `tensor` with the picture from (left, top) on.
void Pack(const Picture& picture, Tensor& tensor, int left = 0, int top = 0) {
  const auto [height, width, depth] = tensor.desc.shape;
  // The loop covers the tensor and not the picture, so a picture smaller than the model's input is
  // also asked for positions beyond its edge.
  for (uint32_t i = 0; i < height * width; ++i) {
    std::fill_n(&tensor.bytes[i * depth], depth, picture.At(left + i % width, top + i / width));
  }
}

struct Factor {
  // max_side is the longest input side to be served. With each factor below it gives 3840 output
  // samples, as in 2560 × 3 ÷ 2.
  uint32_t num, den, max_side;
  double least_gain[2];  // Over a bicubic upscale, in decibels: plain, and with smoothing.
};

// The gains are indexed by quality_3. The -0.5 lets the smoothing model for 3/2 fall a little
// behind bicubic, by less than half a decibel.
constexpr Factor kFactors[] = {
    {2, 1, 1920, {1.0, 1.0}}, {3, 1, 1280, {0.8, 0.8}}, {3, 2, 2560, {1.5, -0.5}}};

class SuperResNetworks : public testing::Test {
 protected:
  using Desc = super_res_nn_module_desc_t;

  // The cheapest model that can serve, or null.
  const Desc* Choose(const Factor& factor, uint32_t quality_3, uint32_t width, uint32_t height) {
    // The strict comparison of costs keeps the earlier of two equal models. Width and height must
    // fit separately, so a model for 640 × 360 doesn't serve 360 × 640.
    const Desc* best = nullptr;
    for (const Desc& desc : descs_) {
      if (desc.scale_num == factor.num && desc.scale_denom == factor.den &&
          desc.quality_3 == quality_3 && desc.max_in_width >= width &&
          desc.max_in_height >= height && (!best || desc.cost < best->cost)) {
        best = &desc;
      }
    }
    return best;
  }

  // Declared ahead of descs_, whose initializers call into the loaded library.
  const Library library_{SUPER_RES_NETWORKS_LIB_NAME};
  const std::span<const Desc> descs_{CALL(library_, super_res_networks_get_nn_module_desc_grp),
                                     CALL(library_, super_res_networks_get_num_nn_modules)};
};

TEST_F(SuperResNetworks, ComeAsTwinsInTiersThatFitTheCommonSizes) {
  EXPECT_EQ(CALL(library_, super_res_networks_get_api_version), 5u);
  for (const Desc& desc : descs_) {
    const uint32_t width = desc.max_in_width, height = desc.max_in_height;
    const uint32_t num = desc.scale_num, den = desc.scale_denom;
    // max_side stays 0, as Choose doesn't read it. The search returns the cheapest model that is
    // large enough, and the next line rules out one that is larger than its twin.
    const Desc* twin = Choose({num, den}, !desc.quality_3, width, height);
    EXPECT_TRUE(twin && twin->max_in_width == width && twin->max_in_height == height);
    EXPECT_THAT(std::vector(desc.module.in_tensors->dims, desc.module.in_tensors->dims + 4),
                testing::ElementsAre(1, height, width, 3));
    // A pixel of the output holds the num × num block that den × den input pixels turn into: by
    // 3/2, 2 × 2 pixels give 9 channels.
    EXPECT_THAT(std::vector(desc.module.out_tensors->dims, desc.module.out_tensors->dims + 4),
                testing::ElementsAre(1, height / den, width / den, num * num));
  }
  for (const Factor& factor : kFactors) {
    EXPECT_TRUE(Choose(factor, 0, factor.max_side, factor.max_side));
    EXPECT_FALSE(Choose(factor, 0, factor.max_side + 1, 1));
    for (const uint32_t lines : {360, 540, 720, 1080}) {
      const uint32_t columns = lines * 16 / 9;
      // By 3/1 this leaves out 1080 lines, whose 1920 columns exceed 1280. The sizes that remain
      // are asked for upright too, and the model found may have at most a quarter more area than
      // the picture.
      if (columns > factor.max_side) continue;
      for (const Desc* desc :
           {Choose(factor, 0, columns, lines), Choose(factor, 0, lines, columns)}) {
        EXPECT_LE(desc->max_in_width * desc->max_in_height, 1.25 * columns * lines);
      }
    }
  }
}

// The luma that the library reconstructs from the model's residual.
Picture SuperResolve(const super_res_nn_module_desc_t& desc, const Picture& picture) {
  Model model(desc.module);
  Pack(picture, model.in);
  EXPECT_EQ(model.Run(desc.graph_name), BV_OK);

  const uint32_t num = desc.scale_num;
  const uint32_t width = picture.width * num / desc.scale_denom;
  const uint32_t height = picture.height * num / desc.scale_denom;
  const Plane in({picture.width, picture.height}), bilinear({width, height}), out({width, height});
  synthetic::ToPlane(picture, in.data(), in.desc()->stride);
  const upscale_pix_layout_t from = {{in.data()}, 1, 8, 1}, to = {{bilinear.data()}, 1, 8, 1};
  EXPECT_EQ(image_plane_upscale_bilinear(in.desc(), &from, bilinear.desc(), &to, nullptr, nullptr),
            BV_OK);

  // A row of the tensor is a run of num × num bytes per block, hence width × num bytes in height ÷
  // num rows: an output of 180 × 144 by 2 has a residual of 360 × 72. The stride is the model's,
  // as the picture may fill just the top left corner of its output.
  const image_plane_desc_t residual = {width * num, height / num, {1, 1}, model.out.stride};
  const kavi_tensor_t& info = *desc.module.out_tensors;
  const super_res_post_proc_params_t params = {
      info.scale, info.offset, {1, -1, 1}, desc.quality_3, 8};
  EXPECT_EQ(super_res_post_proc(&residual, model.out.data, bilinear.desc(), bilinear.data(),
                                out.desc(), out.data(), &params, nullptr, nullptr),
            BV_OK);
  return synthetic::FromPlane(out.data(), out.desc()->stride, width, height);
}

TEST_F(SuperResNetworks, SharpenAnUnseenPictureAndLeaveAFlatOneAlone) {
  // Both sides divide by 2 and by 3, so the reduced picture, 90 × 72, 60 × 48 or 120 × 96, scales
  // back to exactly this size.
  constexpr uint32_t kWidth = 180, kHeight = 144;
  const Picture picture = synthetic::Discs(kWidth, kHeight, 1234);
  for (const Factor& factor : kFactors) {
    const Picture small = synthetic::Resize(picture, kWidth * factor.den / factor.num,
                                            kHeight * factor.den / factor.num);
    const double bicubic = synthetic::Psnr(picture, synthetic::Resize(small, kWidth, kHeight));
    for (const uint32_t quality_3 : {0, 1}) {
      const Desc& desc = *Choose(factor, quality_3, small.width, small.height);
      SCOPED_TRACE(desc.graph_name);
      EXPECT_GT(synthetic::Psnr(picture, SuperResolve(desc, small)) - bicubic,
                factor.least_gain[quality_3]);
      for (const uint8_t level : {0, 1, 254}) {
        // By 3 the bilinear model keeps these levels, as 254 × 9 × 114 ÷ 1024 truncates to 254.
        // The residual then has to leave all samples as they are.
        EXPECT_THAT(SuperResolve(desc, {2, 2, std::vector<uint8_t>(4, level)}).samples,
                    testing::Each(level));
      }
    }
  }
}

TEST(VqaNetwork, RatesBlockingWhereverThePatchFallsOnTheGrid) {
  const Library library(VQA_NETWORKS_LIB_NAME);
  EXPECT_EQ(CALL(library, get_api_version), 1u);
  const vqa_network_desc_t& network = *CALL(library, get_network);
  Model model(*network.module_desc);
  const auto rate = [&](const Picture& picture, int left, int top) {
    Pack(picture, model.in, left, top);
    EXPECT_EQ(model.Run(network.graph_name), BV_OK);
    // Turns the quantized output byte back into a rating.
    return network.scale * (model.out.bytes[0] + network.offset);
  };

  EXPECT_FLOAT_EQ(rate({1, 1, {77}}, 0, 0), 1);
  const Picture clean = synthetic::Discs(264, 264, 5);
  const Picture coded[] = {synthetic::CodeInBlocks(clean, 24), synthetic::CodeInBlocks(clean, 64),
                           synthetic::CodeInBlocks(clean, 128)};
  for (int left = 0; left < 8; ++left) {
    // Pairs the columns 0 to 7 with the rows 0, 3, 6, 1, 4, 7, 2, 5, so that eight patches meet
    // all eight offsets in both directions.
    const int top = left * 3 % 8;
    const float ratings[] = {rate(clean, left, top), rate(coded[0], left, top),
                             rate(coded[1], left, top), rate(coded[2], left, top)};
    EXPECT_GT(ratings[0], 0.64);
    EXPECT_LT(ratings[2], 0.40);
    for (int i = 1; i < 4; ++i) EXPECT_LT(ratings[i], ratings[i - 1]);
  }
}

}  // namespace
}  // namespace test
