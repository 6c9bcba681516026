/*
 * Tests the nearest-neighbour upscaler and its reference twin, which take the same arguments and
 * stand side by side in kPaths. KernelOf turns either one into a harness kernel, with LayoutOf
 * deriving the pixel layout from the planes of the call. Random images compare the two paths with
 * each other, and small literal images pin down the values themselves. The fixture at the end
 * starts from one valid call, changes a copy of it for each case and confirms that the output was
 * not written.
 */
#include "morza/kernels/image_plane_upscale/image_plane_upscale_nearest_neighbor.h"
#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;

// KernelOf indexes this with a bool, so the twin has to stay second.
constexpr std::array kPaths = {image_plane_upscale_nearest_neighbor,
                               image_plane_upscale_nearest_neighbor_ref};

// Needs at least one plane and assumes that the planes share the first one's bytes per pixel.
// Components wider than 8 bits take two bytes: one plane of 4-byte pixels at 10 bits gives 1 * 4 /
// 2 = 2 components, and so do two planes of 2-byte pixels. The layout only points into the planes,
// which must outlive it.
upscale_pix_layout_t LayoutOf(std::span<const Plane> planes, uint32_t bitwidth) {
  upscale_pix_layout_t layout = {{}, static_cast<uint32_t>(planes.size()), bitwidth};
  for (size_t i = 0; i < planes.size(); ++i) layout.planes[i] = planes[i].data();
  layout.components_per_pix =
      layout.num_planes * planes[0].desc()->bpp.num / (bitwidth > 8 ? 2 : 1);
  return layout;
}

test::Kernel KernelOf(bool twin, uint32_t bitwidth) {
  return [=](const test::KernelCall& call) {
    const upscale_pix_layout_t in = LayoutOf(call.in, bitwidth), out = LayoutOf(call.out, bitwidth);
    return kPaths[twin](call.in[0].desc(), &in, call.out[0].desc(), &out, nullptr, call.threads);
  };
}

TEST(NearestNeighbor, VectorPathMatchesTwin) {
  // The last two layouts split one interleaved input plane into two output planes; the others keep
  // the plane count and pixel size.
  constexpr struct {
    uint32_t in_planes, in_bpp, out_planes, out_bpp, bitwidth;
  } kLayouts[] = {{1, 1, 1, 1, 8}, {1, 2, 1, 2, 8}, {1, 4, 1, 4, 5}, {2, 1, 2, 1, 8},
                  {4, 1, 4, 1, 8}, {1, 2, 2, 1, 8}, {1, 4, 2, 2, 10}};
  test::KernelHarness harness("UpscaleNearestBand");
  for (const auto [in_planes, in_bpp, out_planes, out_bpp, bitwidth] : kLayouts) {
    for (const uint32_t factor : {1, 2, 4}) {
      for (const uint32_t width : {1, 7, 17, 64, 130}) {
        // Gives heights of 2, 2, 6, 5 and 5 for the five widths, so that the shape varies without
        // another loop.
        const uint32_t height = 1 + width % 6;
        const test::PlaneShape in = {width, height, in_bpp};
        const test::PlaneShape out = {width * factor, height * factor, out_bpp};
        harness.ExpectSame({std::vector(in_planes, in), std::vector(out_planes, out)},
                           KernelOf(false, bitwidth), KernelOf(true, bitwidth));
      }
    }
  }
}

TEST(NearestNeighbor, TwinRepeatsWholePixelsOrSplitsThem) {
  std::vector<Plane> in, whole, split;
  in.push_back(Plane({2, 1, 2}, {1, 2, 3, 4}));
  whole.push_back(Plane({4, 2, 2}));
  while (split.size() < 2) split.push_back(Plane({4, 2}));
  // The 2x1 input holds the pixels {1, 2} and {3, 4}. With one output plane both bytes of a pixel
  // move together; with two, the first byte goes to plane 0 and the second to plane 1. Either way
  // each pixel covers a 2x2 square.
  ASSERT_EQ(KernelOf(true, 8)({in, whole}), BV_OK);
  ASSERT_EQ(KernelOf(true, 8)({in, split}), BV_OK);
  EXPECT_EQ(whole[0].Samples(), (std::vector{1, 2, 1, 2, 3, 4, 3, 4, 1, 2, 1, 2, 3, 4, 3, 4}));
  EXPECT_EQ(split[0].Samples(), (std::vector{1, 1, 3, 3, 1, 1, 3, 3}));
  EXPECT_EQ(split[1].Samples(), (std::vector{2, 2, 4, 4, 2, 2, 4, 4}));
}

TEST(NearestNeighbor, TwoByteSamplesMayHaveOddStrides) {
  using Bytes = std::vector<uint8_t>;
  // One pixel of two 16-bit components per row, with 99 as the padding byte of a 5-byte stride.
  // The second row therefore starts at an odd offset, where a 16-bit load is not aligned.
  Bytes in = {1, 2, 3, 4, 99, 5, 6, 7, 8};
  const image_plane_desc_t in_desc = {1, 2, {4, 1}, 5}, out_desc = {2, 4, {2, 1}, 5};
  const upscale_pix_layout_t in_layout = {{in.data()}, 1, 16, 2};
  for (const auto path : kPaths) {
    // Four rows with a stride of 5 need 3 * 5 + 4 = 19 bytes, as the last row has no padding. The
    // zeros at offsets 4, 9 and 14 show that the padding between rows is left alone.
    Bytes first(19), second(19);
    const upscale_pix_layout_t out_layout = {{first.data(), second.data()}, 2, 16, 2};
    ASSERT_EQ(path(&in_desc, &in_layout, &out_desc, &out_layout, nullptr, nullptr), BV_OK);
    EXPECT_EQ(first, (Bytes{1, 2, 1, 2, 0, 1, 2, 1, 2, 0, 5, 6, 5, 6, 0, 5, 6, 5, 6}));
    EXPECT_EQ(second, (Bytes{3, 4, 3, 4, 0, 3, 4, 3, 4, 0, 7, 8, 7, 8, 0, 7, 8, 7, 8}));
  }
}

TEST(NearestNeighbor, Queries) {
  constexpr auto kSupported = image_plane_upscale_nearest_neighbor_check_in_out_res_supported;
  EXPECT_TRUE(kSupported(5, 3, 20, 12));
  // An input without pixels is accepted for an output of another size.
  EXPECT_TRUE(kSupported(0, 3, 7, 7));
  EXPECT_FALSE(kSupported(5, 3, 15, 9));
  // Width grows by 2 and height by 4 here, and both must grow by the same factor. The case before
  // it has equal factors, but of 3.
  EXPECT_FALSE(kSupported(5, 3, 10, 12));
  EXPECT_FALSE(kSupported(5, 3, 11, 6));
  EXPECT_FALSE(kSupported(5, 3, 0, 0));
  // Twice 0x80000001 is 2 modulo 2^32, so this height would pass if the product were kept in 32
  // bits.
  EXPECT_FALSE(kSupported(1, 0x80000001, 2, 2));
  EXPECT_EQ(image_plane_upscale_nearest_neighbor_get_scratch_size(), 0U);
}

// A valid call that splits 16-bit components, and whose output must stay as it is.
class NearestNeighborCall : public testing::Test {
 protected:
  struct Call {
    image_plane_desc_t in_desc, out_desc;
    upscale_pix_layout_t in, out;
    scratch_info_t scratch;
    thread_info_t threads;

    int Run(decltype(kPaths)::value_type path) const {
      return path(&in_desc, &in, &out_desc, &out, &scratch, &threads);
    }
  };

  // Runs after each test of the fixture, so a refused call and one with an empty input are both
  // held to leaving the output at zero. The input samples are not zero, so a copied pixel would
  // show.
  void TearDown() override { EXPECT_EQ(out_, decltype(out_){}); }

  test::Workers workers_{2};
  std::array<uint16_t, 2> in_ = {1, 2};
  // Each output plane is 2x2 samples of two bytes, 8 bytes in all, so plane 0 takes the first two
  // words and plane 1 the last two.
  std::array<uint32_t, 4> out_ = {};
  // Has to be declared after the workers and both arrays, because its initialiser uses them.
  // Copies of it still point at the same arrays. The scratch buffer has a size of zero but a
  // pointer that is not null, since a null one is refused.
  const Call valid_ = {
      {1, 1, {4, 1}, 4},
      {2, 2, {2, 1}, 4},
      {{reinterpret_cast<uint8_t*>(&in_)}, 1, 16, 2},
      {{reinterpret_cast<uint8_t*>(&out_[0]), reinterpret_cast<uint8_t*>(&out_[2])}, 2, 16, 2},
      {&in_, 0},
      *workers_.info()};
};

TEST_F(NearestNeighborCall, AnEmptyInputSucceeds) {
  for (const auto dimension : {&image_plane_desc_t::width, &image_plane_desc_t::height}) {
    Call call = valid_;
    call.in_desc.*dimension = 0;
    for (const auto path : kPaths) EXPECT_EQ(call.Run(path), BV_OK);
  }
}

TEST_F(NearestNeighborCall, AGroupWithoutWorkersIsRefused) {
  test::Workers none(0);
  Call call = valid_;
  call.threads.thread_group = none.group();
  EXPECT_REFUSED(call.Run(image_plane_upscale_nearest_neighbor), BV_FAILED,
                 "upscale_nearest_neighbor_bwe_mt: Failed to execute on thread group\n");
}

TEST_F(NearestNeighborCall, Refusals) {
  // Changes input and output alike, so that the checks for a mismatch pass and the call gets as
  // far as the check on the value itself.
  const auto both = [](Call& c, uint32_t bitwidth, uint32_t components) {
    c.in.bitwidth = c.out.bitwidth = bitwidth;
    c.in.components_per_pix = c.out.components_per_pix = components;
  };
  // Each entry pairs a change to the valid call with a part of the expected message. The bpp of
  // 0x80000002 is chosen for wrap-around: times two planes it is 4 modulo 2^32, the same as the
  // input's bytes per pixel.
  const std::pair<std::function<void(Call&)>, const char*> kCases[] = {
      {[](Call& c) { c.out.components_per_pix = 1; }, "components per pixel value must match"},
      {[&](Call& c) { both(c, 16, 5); }, "Unsupported components per pixel: 5"},
      {[](Call& c) { c.out.bitwidth = 10; }, "bitwidth value must match"},
      {[&](Call& c) { both(c, 0, 2); }, "Invalid bitwidth value: 0"},
      {[&](Call& c) { both(c, 17, 2); }, "Invalid bitwidth value: 17"},
      {[](Call& c) { c.out.num_planes = 1; }, "Bitwidth value 16 is only supported"},
      {[&](Call& c) { both(c, 8, 2), std::swap(c.in, c.out); }, "Unsupported number of planes.\n"},
      {[](Call& c) { c.in.planes[0] = nullptr; }, "Invalid input planes"},
      {[](Call& c) { c.out.planes[1] = nullptr; }, "NULL plane ptr at index 1"},
      {[&](Call& c) { both(c, 16, 4); }, "Unsupported number of planes: 2"},
      {[&](Call& c) { both(c, 8, 3), c.out.num_planes = 1; }, "doesnot support 3 interleaved"},
      {[](Call& c) { c.in_desc.bpp.denom = 2; }, "denom must be 1 but got 2"},
      {[](Call& c) { c.out_desc.bpp.num = 0x80000002; }, "Invalid bpp 2147483650"},
      {[](Call& c) { ++c.out.planes[1]; }, "index 1 is improperly aligned"},
      {[](Call& c) { c.out_desc.height = 1; }, "Invalid input parameters"},
      {[](Call& c) { c.threads.num_threads = 0; }, "Invalid thread info.\n"},
      {[](Call& c) { c.scratch.ptr = nullptr; }, "Received NULL scratch buffer"},
  };
  const Call& v = valid_;
  for (const auto path : kPaths) {
    EXPECT_REFUSED(path(&v.in_desc, nullptr, &v.out_desc, &v.out, nullptr, nullptr), BV_FAILED,
                   "NULL input pixel component layout");
    EXPECT_REFUSED(path(&v.in_desc, &v.in, &v.out_desc, nullptr, nullptr, nullptr), BV_FAILED,
                   "NULL output pixel component layout");
    EXPECT_REFUSED(path(&v.in_desc, &v.in, nullptr, &v.out, nullptr, nullptr), BV_FAILED,
                   "Invalid output image plane descriptor");
    for (const auto& [spoil, message] : kCases) {
      // A fresh copy for each case keeps one change from hiding behind the refusal of another.
      Call call = valid_;
      spoil(call);
      EXPECT_REFUSED(call.Run(path), BV_FAILED, message);
    }
  }
}

}  // namespace
