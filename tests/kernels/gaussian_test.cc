/*
 * Checks the halving of a luma plane under a 3 × 3 Gaussian against a plain model and hand-worked
 * samples. Gaussian lays images over two Planes and runs the kernel, so that the harness can
 * compare it with Model on planes of the same shape. The last test mostly builds Frames instead,
 * to see which sizes and formats are refused.
 */
#include "morza/kernels/image_ds/image_ds_2x_gaussian.h"
#include "tests/support/kernel_harness.h"

namespace {

using test::Frame;
using test::Plane;

// Described by hand, since the format builders make no odd sizes.
void LayOver(const Plane& plane, image_fmt_t fmt, image_t* image) {
  const image_plane_desc_t& luma = *plane.desc();
  const image_fmt_desc_t desc = {fmt, luma.width, luma.height, {luma}, 1};
  const buf_desc_t buf = {BUF_DESC_NO_FD, plane.data(), luma.stride * luma.scanlines};
  // A fatal assertion needs a function that returns void, hence the image comes back through a
  // pointer.
  ASSERT_EQ(image_init(image, &desc, &buf), BV_OK);
}

int Gaussian(const Plane& in, const Plane& out) {
  image_t from, to;
  LayOver(in, IMAGE_FMT_NV12_Y, &from);
  LayOver(out, IMAGE_FMT_NV21_Y, &to);
  return image_nv12_y_ds_2x_gaussian(&from, &to);
}

int Model(const test::KernelCall& call) {
  const Plane &in = call.in[0], &out = call.out[0];
  for (int y = 0; y < static_cast<int>(out.desc()->height); ++y) {
    for (int x = 0; x < static_cast<int>(out.desc()->width); ++x) {
      int sum = 0;
      for (const int dy : {-1, 0, 1}) {
        const std::span<uint8_t> row = in.Row(std::max(2 * y + dy, 0));
        for (const int dx : {-1, 0, 1}) {
          // The weights 1 2 1 in both directions add up to 16. Just the position −1 needs
          // clamping, as the input is twice the output's size and 2x + 1 stays inside it.
          sum += (2 - std::abs(dy)) * (2 - std::abs(dx)) * row[std::max(2 * x + dx, 0)];
        }
      }
      out.Row(y)[x] = sum / 16;
    }
  }
  return BV_OK;
}

TEST(Gaussian, MatchesItsModel) {
  test::KernelHarness harness("GaussianRow");
  for (const uint32_t width : test::kAwkwardWidths) {
    const uint32_t height = 1 + width % 4;
    harness.ExpectSame(
        {.inputs = {{2 * width, 2 * height}}, .outputs = {{width, height}}, .threaded = false},
        [](const test::KernelCall& call) { return Gaussian(call.in[0], call.out[0]); }, Model);
  }
}

TEST(Gaussian, RepeatsTheTopLeftEdgesAndTruncates) {
  const Plane in({4, 4}, {160, 16, 0, 0, 32, 15, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0}), out({2, 2});
  ASSERT_EQ(Gaussian(in, out), BV_OK);
  // At the top left the edge row and column count three times: (3 × (3 × 160 + 16) + 3 × 32 + 15)
  // / 16 = 1599 / 16, which is cut to 99.
  EXPECT_EQ(out.Samples(), (std::vector{99, 3, 21, 0}));
}

TEST(Gaussian, ChecksItsImages) {
  const auto run = [](Frame&& in, Frame&& out) {
    return image_nv12_y_ds_2x_gaussian(in.image(), out.image());
  };
  EXPECT_EQ(run({IMAGE_FMT_NV21, 8, 4}, {IMAGE_FMT_NV12_Y, 4, 2}), BV_OK);
  // This output also has a refused format, and the UV case below has two bad formats, so the
  // messages fix the order of the checks: size, input format, output format.
  EXPECT_REFUSED(run({IMAGE_FMT_NV12, 8, 4}, {IMAGE_FMT_NV12, 4, 4}), BV_FAILED,
                 "image_nv12_y_ds_2x_gaussian: Invalid scaling 8x4 to 4x4 requested\n");
  EXPECT_REFUSED(run({IMAGE_FMT_NV12, 10, 4}, {IMAGE_FMT_NV12_Y, 4, 2}), BV_FAILED, "10x4 to 4x2");
  EXPECT_REFUSED(run({IMAGE_FMT_NV12_UV, 8, 4}, {IMAGE_FMT_NV12, 4, 2}), BV_FAILED,
                 "Invalid input image format 3\n");
  EXPECT_REFUSED(run({IMAGE_FMT_NV12, 8, 4}, {IMAGE_FMT_NV12, 4, 2}), BV_FAILED,
                 "Invalid output image format 1\n");
  EXPECT_EQ(Gaussian(Plane({8, 0}), Plane({4, 0})), BV_OK);
  EXPECT_EQ(Gaussian(Plane({0, 8}), Plane({0, 4})), BV_OK);

  for (const bool input_unmapped : {false, true}) {
    Frame in(IMAGE_FMT_NV12, 8, 4), out(IMAGE_FMT_NV12_Y, 4, 2);
    (input_unmapped ? in : out).image()->buf_desc->ptr = nullptr;
    EXPECT_REFUSED(image_nv12_y_ds_2x_gaussian(in.image(), out.image()), BV_FAILED, "Null args\n");
  }
}

}  // namespace
