/*
 * Exercises fills, copies, comparisons and byte sums, first on single planes given as a descriptor
 * and an address, then on runs of planes reached through the interface that images and tensors
 * share. A run is a first plane and a count, checked against its container before any plane is
 * touched. The plain operations work on visible bytes and leave padding alone, while the clobber
 * forms write whole strides. Motion vector fields follow the same split, except that clearing one
 * also clears its padding.
 */
#include "morza/image/plane_ops.h"

#include "morza/image/mv_field.h"
#include "morza/image/tensor.h"
#include "tests/support/fixtures.h"

namespace {

// One byte a pixel and no spare rows, so a plane occupies exactly stride * height bytes.
constexpr image_plane_desc_t Plane(uint32_t width, uint32_t height, uint32_t stride) {
  return {width, height, {1, 1}, stride, height};
}

// The order is row, byte, plane, and the expected lists below must follow it.
std::vector<int64_t> Where(const image_plane_compare_result_t& result) {
  return {result.row, result.byte, result.plane};
}

TEST(PlaneOps, OnlyTheClobberFormsTouchPadding) {
  // `small` shows two bytes of each four-byte row, so the eight characters of `text` are two rows
  // with two padding bytes apiece.
  const image_plane_desc_t small = Plane(2, 2, 4), wide = Plane(3, 3, 3);
  std::string text = "........";
  EXPECT_EQ(image_plane_fill(&small, text.data(), 'x'), BV_OK);
  EXPECT_EQ(text, "xx..xx..");
  // Sizes may differ in a plain copy, which takes the common area: "ab" and "de" out of the rows
  // "abc" and "def".
  EXPECT_EQ(image_plane_copy_to(&wide, "abcdefghi", &small, text.data()), BV_OK);
  EXPECT_EQ(text, "ab..de..");
  EXPECT_EQ(image_plane_copy_to_clobber(&small, "12345678", &small, text.data()), BV_OK);
  EXPECT_EQ(text, "12345678");
  const image_plane_desc_t tight = Plane(2, 2, 2);
  // Source and destination share their memory. Row 1 moves from byte 4 to byte 2, behind what is
  // still to be read, so "56" lands after "12" and the rest stays.
  EXPECT_EQ(image_plane_copy_to(&small, text.data(), &tight, text.data()), BV_OK);
  EXPECT_EQ(text, "12565678");
  EXPECT_EQ(image_plane_fill_clobber(&small, text.data(), '-'), BV_OK);
  EXPECT_EQ(text, "--------");

  // Clobber copies move padding as well, so they need equal byte widths and equal strides. The two
  // refusals break one condition at a time.
  EXPECT_REFUSED(image_plane_copy_to_clobber(&small, "", &wide, text.data()), BV_FAILED,
                 "The plane byte widths must be equal");
  EXPECT_REFUSED(image_plane_copy_to_clobber(&small, "", &tight, text.data()), BV_FAILED,
                 "The plane strides must be equal");
}

TEST(PlaneOps, ComparesFindTheFirstDifference) {
  test::Frame a(IMAGE_FMT_NV12, 8, 8), b(IMAGE_FMT_NV12, 8, 8, 16), narrow(IMAGE_FMT_NV12, 4, 8);
  test::Frame luma(IMAGE_FMT_NV12_Y, 8, 8);
  // The result starts at 9, 9, 9, so a comparison that forgets to fill it is noticed even where it
  // finds no difference.
  const auto compare = [&](auto form, test::Frame& other, int expected) {
    image_plane_compare_result_t result = {9, 9, 9};
    EXPECT_EQ(form(&a.image()->intf, &other.image()->intf, &result), expected);
    return Where(result);
  };
  // Plane -1 says that no byte was singled out. It comes with equal planes and also with
  // containers that differ in shape.
  const std::vector<int64_t> nowhere = {0, 0, -1};
  b.Row(0, 0)[8] = 1;  // Padding.
  EXPECT_EQ(compare(image_planes_compare_all, b, BV_OK), nowhere);
  // The fourth chroma row, sixth byte: reported as row 3, byte 5, plane 1.
  a.Row(1, 3)[5] = 1;
  EXPECT_EQ(compare(image_planes_compare_all, b, IMAGE_PLANES_DIFFER),
            (std::vector<int64_t>{3, 5, 1}));
  EXPECT_EQ(compare(image_planes_compare_all, luma, IMAGE_PLANES_DIFFER), nowhere);
  compare(image_planes_compare_all, narrow, IMAGE_PLANES_DIFFER);
  // The frames share 4 bytes of a chroma row, and the changed byte 5 lies outside them. With
  // `luma` below, the common planes end before chroma.
  compare(image_planes_compare_common_all, narrow, BV_OK);
  compare(image_planes_compare_common_all, luma, BV_OK);
  // A refused comparison leaves the result as it was, unlike one that finds a difference.
  image_plane_compare_result_t kept = {9, 9, 9};
  EXPECT_REFUSED(image_planes_compare_common_all(&a.image()->intf, nullptr, &kept), BV_FAILED,
                 "log_null_error: Received Null args\n");
  EXPECT_EQ(Where(kept), (std::vector<int64_t>{9, 9, 9}));
}

TEST(PlaneOps, PlanesOfAnotherBppDifferOverTheSameBytes) {
  // At 2/2 bytes a pixel the rows have as many bytes as at 1/1, and the planes still differ.
  const uint8_t bytes[16] = {};
  // The stride of 8 holds the longest row tried, 4 pixels at 2 bytes, so the 16 zero bytes serve
  // every descriptor here.
  const image_plane_desc_t one = {4, 2, {1, 1}, 8, 2};
  for (const image_bpp_t bpp : {image_bpp_t{2, 1}, {1, 2}, {2, 2}}) {
    const image_plane_desc_t other = {4, 2, bpp, 8, 2};
    image_plane_compare_result_t result = {9, 9, 9};
    EXPECT_EQ(image_plane_compare(&one, bytes, &other, bytes, &result), IMAGE_PLANES_DIFFER);
    EXPECT_EQ(Where(result), (std::vector<int64_t>{0, 0, -1}));
    EXPECT_EQ(image_plane_compare_common(&one, bytes, &other, bytes, &result), BV_OK);
  }
}

TEST(PlaneOps, RunsCrossFromImagesToTensors) {
  // Three planes of 200 * 3 = 600 bytes. Plane 1 is left holding 1 and plane 2 holding 0xFF, so a
  // copy from the wrong plane changes the sums below.
  test::Frame frame(IMAGE_FMT_YUV444_PLANAR, 200, 3);
  const image_plane_intf_t* image = &frame.image()->intf;
  ASSERT_EQ(image_planes_fill_clobber_all(image, 1), BV_OK);
  ASSERT_EQ(image_planes_fill(image, 2, 1, 0xFF), BV_OK);

  uint8_t bytes[2048] = {};
  // The shape is height, width, depth: two planar slices that receive image planes 1 and 2 as
  // planes 0 and 1.
  const image_tensor_desc_t desc = {
      {3, 200, 2}, {1, 1}, {{1, 1, 1, 1}, IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR, 1, 1}};
  const image_tensor_buf_t buf = {bytes, sizeof bytes};
  image_tensor_t tensor;
  ASSERT_EQ(image_tensor_init(&tensor, &desc, &buf), BV_OK);
  ASSERT_EQ(image_planes_copy_to(image, 1, &tensor.intf, 0, 2), BV_OK);
  EXPECT_EQ(image_planes_compare(&tensor.intf, 0, image, 1, 2, nullptr), BV_OK);

  uint64_t sum = 0;
  EXPECT_EQ(image_planes_get_crc_all(&tensor.intf, &sum), BV_OK);
  // The checksum is a plain sum of bytes: 600 * 1 and 600 * 255.
  EXPECT_EQ(sum, 600u + 153'000u);
  EXPECT_EQ(image_planes_get_crc(image, 1, 1, &sum), BV_OK);
  // The sum is overwritten, not added to, or this would be 154,200.
  EXPECT_EQ(sum, 600u);
}

TEST(PlaneOps, RunsStayInsideTheirContainersAndNeedAnAddress) {
  test::Frame frame(IMAGE_FMT_NV12, 8, 8);
  const image_plane_intf_t* intf = &frame.image()->intf;
  // The source run 0 to 1 fits, but the destination run would need planes 1 and 2 of two, and the
  // message names the side at fault.
  EXPECT_REFUSED(image_planes_copy_to(intf, 0, intf, 1, 2), BV_FAILED,
                 "image_planes_copy_to: Invalid plane start 1 or extent 2 for plane intf dst with "
                 "max planes: 2\n");
  EXPECT_REFUSED(image_planes_fill(intf, -1, 2, 0), BV_FAILED, "plane intf src");
  // A start beyond the end is refused even for an empty run. A start equal to the plane count
  // passes, and a negative extent is then a run of nothing.
  EXPECT_REFUSED(image_planes_fill(intf, 3, 0, 0), BV_FAILED, "Invalid plane start 3");
  EXPECT_EQ(image_planes_fill(intf, 2, -1, 0), BV_OK);
  EXPECT_REFUSED(image_planes_fill_all(nullptr, 0), BV_FAILED,
                 "log_null_error: Received Null args\n");

  // The descriptor stays valid without its address, so the run check passes and the failure comes
  // from the first plane processed.
  frame.image()->buf_desc->ptr = nullptr;
  uint64_t sum;
  EXPECT_REFUSED(image_planes_fill_all(intf, 0), BV_FAILED,
                 "image_planes_fill_main: Failed to process src plane 0\n");
  EXPECT_REFUSED(image_planes_copy_to_all(intf, intf), BV_FAILED, "image_planes_copy_to_main");
  EXPECT_REFUSED(image_planes_compare_all(intf, intf, nullptr), BV_FAILED,
                 "image_planes_compare_main");
  EXPECT_REFUSED(image_planes_get_crc_all(intf, &sum), BV_FAILED, "image_planes_get_crc_main");
  // With a width of 0 there is nothing to write, so a null address is no error.
  const image_plane_desc_t empty = Plane(0, 5, 8);
  EXPECT_EQ(image_plane_fill(&empty, nullptr, 0), BV_OK);
}

TEST(MvField, SumsAndCopiesSkipPaddingButClearDoesNot) {
  // Two rows of two vectors with a stride of three. The {100, 100} entries are padding: x sums to
  // 1 - 128 + 2 + 4 = -121, and y to -1 + 127 + 3 + 5 = 134.
  mvec_t vectors[] = {{1, -1}, {-128, 127}, {100, 100}, {2, 3}, {4, 5}, {100, 100}};
  mv_field_t field = {2, 2, 3, vectors};
  EXPECT_EQ(mv_field_x_get_crc(&field), -121);
  EXPECT_EQ(mv_field_y_get_crc(&field), 134);
  EXPECT_EQ(mv_field_get_crc(nullptr), 0);

  mvec_t column[3] = {};
  mv_field_t narrow = {1, 3, 1, column};
  mv_field_copy_to(&field, &narrow);
  // The common area is one column of two rows, {1, -1} and {2, 3}, which sums to 5. The third row
  // stays zero.
  EXPECT_EQ(mv_field_get_crc(&narrow), 5);
  mv_field_clear(&field);
  EXPECT_EQ(vectors[5].y, 0);
}

}  // namespace
