/*
 * Builds frame descriptors and compares them with figures written out in the tables: plane layouts
 * first, then images laid over buffers, then the limits that choose strides. Linear formats give
 * one entry for each plane, while the compressed ones checked here give a single row of bytes
 * whose length is the whole frame. Results come back through an out parameter beside a BV_OK or
 * BV_FAILED code, so the tests check the code before they read the descriptor. The cases cluster
 * around sizes whose products or sums pass 32 or 64 bits, where a wrapped total would look like a
 * small valid one.
 */
#include "morza/image/format_builders.h"
#include "morza/image/limits.h"
#include "tests/support/fixtures.h"

namespace {

using Planes = std::vector<image_plane_desc_t>;

// Cuts the fixed array down to `num_planes` entries, so that whatever lies in the unused ones
// cannot upset a comparison. A format without planes gives an empty vector.
Planes PlanesOf(const image_fmt_desc_t& desc) {
  return {desc.planes, desc.planes + desc.num_planes};
}

// At 6x4 with 9 scanlines, a tight build cuts the last of several planes to its own height: NV12
// chroma gets 2, where the loose NV21 gets 9 / 2 = 4. A lone plane keeps its 9 scanlines even when
// tight. The chroma-only formats take the size as that of their own plane and do not halve it.
TEST(Format, LinearFramesHaveTheirPlanes) {
  const image_plane_desc_t bytes = {6, 4, {1, 1}, 32, 9}, words = {6, 4, {2, 1}, 32, 9};
  const struct {
    image_fmt_t fmt;
    bool tight;
    Planes planes;
  } kCases[] = {
      {IMAGE_FMT_NULL, true, {}},
      {IMAGE_FMT_NV12, true, {bytes, {3, 2, {2, 1}, 32, 2}}},
      {IMAGE_FMT_NV21, false, {bytes, {3, 2, {2, 1}, 32, 4}}},
      {IMAGE_FMT_P010, false, {words, {3, 2, {4, 1}, 32, 4}}},
      {IMAGE_FMT_NV21_VU, true, {words}},
      {IMAGE_FMT_P010_UV, true, {{6, 4, {4, 1}, 32, 9}}},
      {IMAGE_FMT_RGB888, true, {bytes}},
      {IMAGE_FMT_YUV444_PLANAR, true, {bytes, bytes, {6, 4, {1, 1}, 32, 4}}},
      {IMAGE_FMT_BGR8_PLANAR, false, {bytes, bytes, bytes}},
  };
  for (const auto& c : kCases) {
    image_fmt_desc_t desc;
    ASSERT_EQ(image_fmt_get_desc_(c.fmt, 6, 4, 32, 9, c.tight, &desc), BV_OK);
    EXPECT_EQ(PlanesOf(desc), c.planes) << c.fmt;
  }

  image_fmt_desc_t desc;
  ASSERT_EQ(image_fmt_nv12_get_desc(1920, 1080, 1920, 1088, &desc), BV_OK);
  // Luma takes 1920 * 1088 = 2,088,960 bytes and chroma 1920 * 540 = 1,036,800. The padded form
  // below keeps 544 chroma rows, which adds 4 * 1920 = 7680 bytes.
  EXPECT_EQ(image_fmt_desc_get_total_plane_size(&desc), 3'125'760u);
  ASSERT_EQ(image_fmt_nv12_get_desc_padded(1920, 1080, 1920, 1088, &desc), BV_OK);
  EXPECT_EQ(image_fmt_desc_get_total_plane_size(&desc), 3'133'440u);
}

// The sizes here are whole multiples of 4096, and the 2x2 frame already takes four such units. The
// luma-only form gives the share of chroma: 3,153,920 - 2,101,248 = 1,052,672 bytes at 1920x1080.
// An empty frame is no error and has size 0.
TEST(Format, CompressedFramesSumTheirSubPlanes) {
  const struct {
    int (*build)(uint32_t, uint32_t, image_fmt_desc_t*);
    uint32_t width, height, size;
  } kCases[] = {
      {image_fmt_nv12_mosa_get_desc, 1920, 1080, 3'153'920},
      {image_fmt_nv21_mosa_get_desc, 3840, 2160, 12'591'104},
      {image_fmt_nv12_y_mosa_get_desc, 1920, 1080, 2'101'248},
      {image_fmt_p010_mosa_get_desc, 1920, 1080, 6'299'648},
      {image_fmt_zr10_mosa_get_desc, 1920, 1080, 4'210'688},
      {image_fmt_zr10_y_mosa_get_desc, 1920, 1080, 2'805'760},
      // Where metadata tiles of 48 and 24 pixels need fewer bytes than ones of 32 and 16 would.
      {image_fmt_zr10_mosa_get_desc, 3072, 1080, 6'717'440},
      {image_fmt_nv12_mosa_get_desc, 2, 2, 16'384},
      {image_fmt_nv12_mosa_get_desc, 0, 2, 0},
  };
  for (const auto& c : kCases) {
    image_fmt_desc_t desc;
    ASSERT_EQ(c.build(c.width, c.height, &desc), BV_OK);
    // A compressed frame is described as one row: its width and stride are both the byte size,
    // with one scanline.
    EXPECT_EQ(PlanesOf(desc), (Planes{{c.size, 1, {1, 1}, c.size, 1}}));
  }
}

TEST(Format, RefusalsLeaveTheDescriptorUntouched) {
  std::vector<int> refuse_odd_sizes;
  // The height of 3 is odd, so formats with halved chroma rows must refuse it. The ids run past
  // both ends of those with a layout of their own, and id 0, the null format, is accepted.
  for (int id = -1; id <= 24; ++id) {
    image_fmt_desc_t desc;
    if (image_fmt_get_desc_tp_(image_fmt_t{id}, 4, 3, &desc)) refuse_odd_sizes.push_back(id);
  }
  EXPECT_EQ(refuse_odd_sizes, (std::vector{-1, 1, 2, 4, 5, 7, 9, 17, 18, 20, 22, 24}));

  // Zeroed once and shared by the refusals below, so that a partial write by one of them shows in
  // the last two checks.
  image_fmt_desc_t desc = {};
  // The stride is 2 short of the width, and in the next call the scanlines are 1 short of the
  // height.
  EXPECT_EQ(image_fmt_nv12_get_desc(1920, 1080, 1918, 1080, &desc), BV_FAILED);
  EXPECT_EQ(image_fmt_nv12_get_desc(1920, 1080, 1920, 1079, &desc), BV_FAILED);
  EXPECT_EQ(image_fmt_mosa_get_desc_(IMAGE_FMT_YUV444_PACKED, 2, 2, &desc), BV_FAILED);
  // Sizes that wrap in 32 bits, and one that would in 64.
  EXPECT_EQ(image_fmt_p010_uv_get_desc_tp(1u << 30, 1, &desc), BV_FAILED);
  // 65536 * 65536 is 2^32, which is 0 in 32 bits.
  EXPECT_EQ(image_fmt_nv12_mosa_get_desc(65536, 65536, &desc), BV_FAILED);
  // At two bytes a sample, 2^31 pixels make a row of 2^32 bytes, and UINT32_MAX such rows come
  // within one row of 2^64.
  EXPECT_EQ(image_fmt_p010_y_mosa_get_desc(1u << 31, UINT32_MAX, &desc), BV_FAILED);
  EXPECT_EQ(desc.fmt, IMAGE_FMT_NULL);
  EXPECT_EQ(desc.planes[0], image_plane_desc_t{});
}

// The position in a list is the id that was mapped. The first map swaps pairs such as 1 and 7, but
// is not its own inverse throughout: 22 goes to 17, while 17 goes to 20. The luma map settles
// after one step, so 1 gives 2 and 2 gives 2.
TEST(Format, Maps) {
  std::vector<int> twins, lumas;
  for (int id = 0; id <= 24; ++id) {
    twins.push_back(image_fmt_to_mosa_inv_(image_fmt_t{id}));
    lumas.push_back(image_fmt_to_luma_(image_fmt_t{id}));
  }
  EXPECT_EQ(twins, (std::vector{0,  7,  8,  3,  9,  10, 6,  1,  2,  4,  5,  11, 12,
                                13, 14, 15, 16, 20, 21, 19, 17, 18, 17, 18, 24}));
  EXPECT_EQ(lumas, (std::vector{0,  2,  2,  2,  5,  5,  5,  8,  8,  10, 10, 11, 12,
                                13, 14, 15, 16, 18, 18, 19, 21, 21, 23, 23, 24}));
}

TEST(Image, LiesOverABufferThatHoldsAllItsPlanes) {
  uint8_t bytes[48];
  image_fmt_desc_t desc;
  // Luma takes 8 * 4 = 32 bytes and padded chroma 8 * 2 = 16, exactly the 48 of the buffer. Hence
  // plane 1 starts at byte 32.
  ASSERT_EQ(image_fmt_nv12_get_desc_padded(4, 2, 8, 4, &desc), BV_OK);
  image_t image;
  buf_desc_t buf = {BUF_DESC_NO_FD, bytes, sizeof bytes};
  ASSERT_EQ(image_init(&image, &desc, &buf), BV_OK);
  EXPECT_EQ(image_get_plane_ptr(&image, 1), bytes + 32);
  EXPECT_EQ(image_get_plane_ptr(&image, 2), nullptr);

  // A buffer known by its descriptor alone has no address, so the image is valid but its plane
  // pointers are null. The fill must then return without writing.
  buf = {.fd = 3, .size = sizeof bytes};
  ASSERT_EQ(image_init(&image, &desc, &buf), BV_OK);
  EXPECT_EQ(image_get_plane_ptr(&image, 1), nullptr);
  image_mem_fill(&image, 0);

  buf.size = 47;
  EXPECT_EQ(image_init(&image, &desc, &buf), BV_FAILED);
  buf.size = 1 << 20;
  // Luma takes 0xFFFFF800 bytes and chroma 2048 * 2 = 4096. Wrapped in 32 bits the sum is 2048,
  // which would seem to fit in the 1 MiB claimed.
  ASSERT_EQ(image_fmt_nv12_get_desc(4, 4, 2048, 0xFFFFF800 / 2048, &desc), BV_OK);
  EXPECT_EQ(image_init(&image, &desc, &buf), BV_FAILED);  // The sum of the planes would wrap.
  // The frame is still too large, so the message is what shows that the offset is refused before
  // the size is weighed.
  buf.offset = 4096;
  EXPECT_REFUSED(image_init(&image, &desc, &buf), BV_FAILED,
                 "image_init_internal: buf desc with non-zero offset not supported\n");
}

TEST(Limits, AnIntersectionAdmitsWhatBothAdmit) {
  EXPECT_TRUE(ImageLimits().ImageResCompatible(UINT32_MAX, UINT32_MAX));
  // An alignment of 0 admits nothing, not even an empty image, and must not end in a division by
  // zero.
  EXPECT_FALSE(ImageLimits{.width_alignment = 0}.ImageResCompatible(0, 0));
  // The product needs 64 bits: 65536 * 65537 cut to 32 bits would be 65536 and pass. The limit
  // itself is admitted.
  const ImageLimits four_gigapixels = {.max_pixels = uint64_t{1} << 32};
  EXPECT_TRUE(four_gigapixels.ImageResCompatible(65536, 65536));
  EXPECT_FALSE(four_gigapixels.ImageResCompatible(65536, 65537));

  // Together the widths must be multiples of 96, the least common multiple of 32 and 48, from 100
  // to 1920.
  ImageLimits limits = {.min_height = 16, .max_width = 1920, .width_alignment = 32};
  limits &=
      {.min_width = 100, .max_pixels = 1920 * 1080, .width_alignment = 48, .height_alignment = 2};
  EXPECT_TRUE(limits.ImageResCompatible(1920, 1080));
  // In order: 96 is below the least width, 14 below the least height, 2016 = 21 * 96 above the
  // greatest width, 1920 * 1082 above the pixel count, 128 a multiple of 32 but not of 48, and 17
  // odd.
  const uint32_t kRefused[][2] = {{96, 16},     {192, 14}, {2016, 16},
                                  {1920, 1082}, {128, 16}, {192, 17}};
  for (const auto [width, height] : kRefused) {
    EXPECT_FALSE(limits.ImageResCompatible(width, height)) << width << "x" << height;
  }
}

TEST(Limits, StridesScanlinesAndBuffers) {
  // 48 is not a power of two, so rounding by a bit mask would fail here: 100 must become 144. The
  // 40 scanlines become 64, and chroma gets half of them.
  const ImageLimits limits = {
      .stride_alignment = 48, .scanline_alignment = 32, .buf_addr_alignment = 4096};
  image_fmt_desc_t desc;
  ASSERT_EQ(limits.GetAlignedImageFmtDesc(IMAGE_FMT_NV12, 100, 40, desc), BV_OK);
  EXPECT_EQ(PlanesOf(desc), (Planes{{100, 40, {1, 1}, 144, 64}, {50, 20, {2, 1}, 144, 32}}));

  test::Frame frame(desc);
  EXPECT_TRUE(limits.ImageCompatible(*frame.image()));
  frame.image()->buf_desc->ptr = frame.buffer().data() + 64;
  EXPECT_FALSE(limits.ImageCompatible(*frame.image()));
  // A stride of 128 is no multiple of 48. The frame after it satisfies the stride but not the
  // scanline alignment.
  EXPECT_FALSE(limits.ImageCompatible(*test::Frame(IMAGE_FMT_NV12, 100, 40, 128, 32).image()));
  EXPECT_FALSE(limits.ImageCompatible(*test::Frame(IMAGE_FMT_NV12, 100, 40, 48, 1).image()));
  // A compressed frame has a single scanline, which is no multiple of 32, so the linear alignments
  // must not be applied to it.
  EXPECT_TRUE(limits.ImageCompatible(*test::Frame(IMAGE_FMT_NV12_MOSA, 100, 40).image()));
}

}  // namespace
