/*
 * Checks how a tensor's shape, padding and alignment become a stride, a plane size and the address
 * of its first element, and how tiles are cut from the result. The fixture owns one buffer and one
 * tensor, and `Init` places the tensor in that buffer while claiming whatever size a test wants.
 * Expected sizes are exact, so a buffer one byte short is refused and the exact one accepted. A
 * tile takes its addresses from a tensor already initialised, hence `Init` comes first in the tile
 * test.
 */
#include "morza/image/tensor.h"

#include "tests/support/fixtures.h"

namespace {

// The shape is height, width, depth. Padding is 10 on each side, and 128 is the alignment of both
// strides and planes.
constexpr image_tensor_desc_t Padded(image_tensor_depth_layout_t layout) {
  return {{540, 960, 3}, {1, 1}, {{10, 10, 10, 10}, layout, 128, 128}};
}

constexpr image_tensor_desc_t kInterleaved = Padded(IMAGE_TENSOR_DEPTH_LAYOUT_INTERLEAVED);
constexpr image_tensor_desc_t kPlanar = Padded(IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR);

class Tensor : public testing::Test {
 protected:
  // From the tensor's own fields, as the network stages do it.
  int Init(const image_tensor_desc_t& desc, uint32_t size = 1 << 21) {
    // The initialiser is handed the tensor's own `desc` and `buf`, so it must not clear the tensor
    // before it has read them.
    tensor_.desc = desc;
    tensor_.buf = {buffer_.data(), size};
    return image_tensor_init(&tensor_, &tensor_.desc, &tensor_.buf);
  }

  // 2 MiB, more than the largest case needs, so the sizes claimed in the table of layouts stay
  // within real memory.
  test::Buffer buffer_{1 << 21};
  image_tensor_t tensor_ = {};
};

// Neighbouring rows share their padding, so an interleaved row needs (960 + 10) * 3 = 2910 bytes,
// rounded to 2944, and a plane 540 + 10 = 550 rows. The first element would lie at 10 * 2944 + 30
// = 29,470 and moves up to 29,568, the next multiple of 128. Adding the plane's 1,619,200 bytes
// gives the least size.
TEST_F(Tensor, SharesPaddingAndAlignsTheFirstElement) {
  const struct {
    image_tensor_desc_t desc;
    uint32_t stride, plane_size, data, least_size, recommended;
  } kCases[] = {
      {kInterleaved, 2944, 1'619'200, 29'568, 1'648'768, 1'648'798},
      {kPlanar, 1024, 563'200, 10'368, 1'699'968, 1'699'978},
      {{{4, 6, 2}, {2, 1}, {{1, 2, 3, 1}, {}, 16, 64}}, 48, 320, 128, 368, 404},
      {{{4, 6, 1}, {1, 2}, {{}, {}, 1, 1, 5, 7}}, 5, 35, 0, 35, 36},
      // The least stride and scanlines that the shape and its padding allow.
      {{{4, 6, 2}, {2, 1}, {{1, 2, 3, 1}, {}, 4, 64, 36, 6}}, 36, 256, 128, 344, 356},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(image_tensor_desc_get_recommended_buf_size(&c.desc), c.recommended);
    EXPECT_REFUSED(Init(c.desc, c.least_size - 1), BV_FAILED, "too small to hold tensor");
    ASSERT_EQ(Init(c.desc, c.least_size), BV_OK);
    EXPECT_EQ(tensor_.stride, c.stride);
    EXPECT_EQ(tensor_.plane_size, c.plane_size);
    EXPECT_EQ(tensor_.data, buffer_.data() + c.data);
    // The derived stride goes into the tensor, while the descriptor keeps what the caller gave, 0
    // included.
    EXPECT_EQ(tensor_.desc.layout.stride, c.desc.layout.stride);
  }
}

TEST_F(Tensor, Refusals) {
  using Desc = image_tensor_desc_t;
  // Each case spoils one field of a valid descriptor. 2816 is a multiple of 128 but below the 2910
  // bytes of a row, and 549 is one scanline short of 550.
  const std::pair<void (*)(Desc&), const char*> kCases[] = {
      {[](Desc& d) { d.layout.stride_align = 48; },
       "check_tensor_desc_valid: Invalid stride alignment 48"},
      {[](Desc& d) { d.layout.plane_align = 0; }, "Invalid plane alignment 0"},
      {[](Desc& d) { d.bpp.denom = 7; }, "Invalid bpp denom 7 for width 960"},
      {[](Desc& d) { d.bpp.denom = 0; }, "Invalid bpp denom 0"},
      {[](Desc& d) { d.layout.depth_layout = image_tensor_depth_layout_t{2}; },
       "Invalid depth layout 2"},
      {[](Desc& d) { d.layout.stride = 2945; }, "Input stride 2945 must be aligned"},
      {[](Desc& d) { d.layout.stride = 2816; }, "plane byte extent: 2910"},
      {[](Desc& d) { d.layout.scanlines = 549; }, "plane vertical extent: 550"},
  };
  for (const auto& [spoil, message] : kCases) {
    Desc desc = kInterleaved;
    spoil(desc);
    image_tensor_desc_get_recommended_buf_size(&desc);  // Must survive any descriptor.
    EXPECT_REFUSED(Init(desc), BV_FAILED, message);
    // The fixture starts with a null address and no `Init` here succeeds, so a refusal must not
    // leave one behind.
    EXPECT_EQ(tensor_.data, nullptr);
  }
}

TEST_F(Tensor, ASizeThatWrapsIsNotTakenForASmallOne) {
  // The sizes are 2^32 and 2^31 * 2^31 * 4 = 2^64. Both wrap to 0, which would fit in the buffer,
  // so 0 is what the size query returns for a size it cannot express.
  for (const image_tensor_shape_t shape :
       {image_tensor_shape_t{65536, 65536, 1}, {1u << 31, 1u << 31, 4}}) {
    const image_tensor_desc_t desc = {shape, {1, 1}, {{}, {}, 1, 1}};
    EXPECT_EQ(image_tensor_desc_get_recommended_buf_size(&desc), 0u);
    EXPECT_REFUSED(Init(desc), BV_FAILED, "set_tensor_ptr: Buffer");
  }
}

TEST_F(Tensor, ATileIsAWindowInsideThePicture) {
  image_tensor_tile_t tile;
  // Left, top, width, height, counted in pixels.
  const image_tensor_tile_desc_t rect = {4, 2, 10, 5};
  ASSERT_EQ(Init(kPlanar), BV_OK);
  ASSERT_EQ(image_tensor_tile_create(&tile, &tensor_, &rect), BV_OK);
  // Plane 2 starts after two planes of 563,200 bytes, then come two rows of 1024 and four pixels.
  EXPECT_EQ(image_tensor_tile_get_plane_ptr(&tile, 2), tensor_.data + 2 * 563'200 + 2 * 1024 + 4);
  EXPECT_EQ(image_tensor_tile_get_plane_ptr(&tile, 3), nullptr);

  ASSERT_EQ(Init(kInterleaved), BV_OK);
  ASSERT_EQ(image_tensor_tile_create(&tile, &tensor_, &rect), BV_OK);
  image_plane_desc_t plane;
  image_tensor_tile_get_plane_desc(&tile, &plane);
  // Interleaved pixels are three bytes, so the width of 10 becomes 30, and the left edge of 4
  // becomes 12 bytes.
  EXPECT_EQ(plane, (image_plane_desc_t{30, 5, {1, 1}, 2944, 5}));
  EXPECT_EQ(tile.data, tensor_.data + 2 * 2944 + 12);

  // The first tile ends one column outside. In the others, edge plus extent wraps to 1 in 32 bits,
  // which a check of the sum alone would admit.
  for (const image_tensor_tile_desc_t outside :
       {image_tensor_tile_desc_t{1, 0, 960, 540}, {UINT32_MAX, 0, 2, 1}, {0, 2, 1, UINT32_MAX}}) {
    EXPECT_REFUSED(image_tensor_tile_create(&tile, &tensor_, &outside), BV_FAILED,
                   "Invalid tile desciptor");
  }
}

}  // namespace
