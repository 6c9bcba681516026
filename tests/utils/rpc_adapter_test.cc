/*
 * Sends buffer, format, image and tensor descriptors through the rpc_adapter functions and checks
 * what arrives on the other side. Some records are compared as raw 32-bit words by std::bit_cast,
 * which pins the position of each field in the message and not just its value. Destinations are
 * often filled with a stale pattern first, so that a word left alone differs from one set to zero.
 * Groups built from records own storage, and the tests give it back with buf_desc_grp_destroy.
 */
#include "morza/utils/rpc_adapter.h"

#include <array>
#include <bit>
#include <cstring>
#include <tuple>

#include "tests/support/fixtures.h"

namespace {

using Words = std::array<uint32_t, 10>;

// Four equal bytes, because Stale fills memory bytewise: a word that nobody has written reads as
// exactly this value.
constexpr uint32_t kStale = 0xEEEEEEEE;

template <class Record>
Record Stale() {
  Record record;
  std::memset(&record, kStale & 0xFF, sizeof record);
  return record;
}

// The addresses made here are compared but not dereferenced. The step through uintptr_t fits the
// number to the width of a pointer.
void* At(uint64_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }

// The tuple holds copies, so a temporary descriptor may be passed and two results can be compared
// in one expression.
auto Fields(const buf_desc_t& desc) {
  return std::tuple(desc.fd, desc.ptr, desc.size, desc.offset, desc.opaque, desc.map_mode);
}

TEST(RpcAdapter, BufferDescriptorsCrossWordForWord) {
  auto record = Stale<rpc_buf_desc_t>();
  const buf_desc_t desc = {3, nullptr, 100, 7, 0x500000004, BUF_DESC_MAP_MODE_GET};
  rpc_adapter_buf_desc_to_rpc(&desc, &record);
  // 64-bit values cross as two words with the low one first, so 0x500000004 ends as 4, 5. Word 4
  // is set to 1 even for a null pointer, and words 3 and 5 are not written at all.
  EXPECT_EQ(std::bit_cast<Words>(record), (Words{3, 7, 100, kStale, 1, kStale, 0, 0, 4, 5}));

  // The flag has opposite meanings: in the first record a non-zero value says that the address
  // counts, in v2 that it does not. 256 has a zero low byte, so the flag must be tested as a whole
  // word. The v2 form also drops the offset of 7.
  for (uint32_t flag : {0, 1, 256}) {
    auto out = Stale<buf_desc_t>();
    const auto v1 = std::bit_cast<rpc_buf_desc_t>(Words{3, 7, 100, 9, flag, 9, 0x40, 2, 4, 5});
    EXPECT_EQ(rpc_adapter_init_buf_desc_from_rpc(&v1, &out), BV_OK);
    EXPECT_EQ(Fields(out), Fields({3, flag ? At(0x200000040) : nullptr, 100, 7, 0x500000004}));

    const auto v2 = std::bit_cast<rpc_buf_desc_v2_t>(Words{3, 7, 100, 9, 0x40, 2, 4, 5, flag, 9});
    EXPECT_EQ(rpc_adapter_init_buf_desc_from_rpc_v2(&v2, &out), BV_OK);
    EXPECT_EQ(Fields(out), Fields({3, flag ? nullptr : At(0x200000040), 100, 0, 0x500000004}));
  }
}

TEST(RpcAdapter, ArraysAndGroupsKeepTheirOrder) {
  const buf_desc_t descs[3] = {{10, At(16), 1}, {11, At(32), 2}, {12, At(48), 3}};
  rpc_buf_desc_t records[3] = {};
  ASSERT_EQ(rpc_adapter_buf_desc_arr_to_rpc(descs, records, 3), BV_OK);
  buf_desc_t back[3] = {};
  ASSERT_EQ(rpc_adapter_buf_desc_arr_from_rpc(records, back, 3), BV_OK);
  buf_desc_grp_t group;
  ASSERT_EQ(rpc_adapter_init_buf_desc_grp_from_rpc(records, &group, 3), BV_OK);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Fields(back[i]), Fields(descs[i]));
    EXPECT_EQ(Fields(group.descs[i]), Fields(descs[i]));
  }

  // Two descriptors from index 2 would run past the group's three. UINT32_MAX + 2 wraps to 1 in 32
  // bits and would seem to fit. Both are refused before a record is touched, so the first still
  // holds 10.
  EXPECT_EQ(rpc_adapter_buf_desc_grp_to_rpc(&group, 2, records, 2), BV_FAILED);
  EXPECT_EQ(rpc_adapter_buf_desc_grp_to_rpc(&group, UINT32_MAX, records, 2), BV_FAILED);
  EXPECT_EQ(records[0].fd, 10);
  EXPECT_EQ(rpc_adapter_buf_desc_grp_to_rpc(&group, 2, records, 1), BV_OK);
  EXPECT_EQ(records[0].fd, 12);
  buf_desc_grp_destroy(&group);

  const rpc_buf_desc_v2_t v2[2] = {{.fd = 20}, {.fd = 21}};
  ASSERT_EQ(rpc_adapter_buf_desc_arr_from_rpc_v2(v2, back, 2), BV_OK);
  EXPECT_EQ(back[1].fd, 21);
  ASSERT_EQ(rpc_adapter_init_buf_desc_grp_from_rpc_v2(v2, &group, 2), BV_OK);
  EXPECT_EQ(group.descs[1].fd, 21);
  buf_desc_grp_destroy(&group);
  standin::Fail(standin::Call::kAllocate);
  EXPECT_EQ(rpc_adapter_init_buf_desc_grp_from_rpc_v2(v2, &group, 2), BV_FAILED);
  // The failed call leaves a null group, which holds nothing to destroy.
  EXPECT_TRUE(buf_desc_grp_is_null(&group));
}

TEST(RpcAdapter, FormatDescriptorsCarryOnlyTheirPlanes) {
  image_fmt_desc_t desc = {IMAGE_FMT_NV12, 4, 2, {{1}, {2}, {3}, {4}}, 0};
  // The record has room for four planes, so a count of 6 crosses as 4. With a count of 2, planes 0
  // and 1 carry widths 1 and 2, and the other two keep the stale pattern.
  for (uint32_t count : {0u, 2u, 6u, UINT32_MAX}) {
    desc.num_planes = count;
    auto record = Stale<rpc_image_fmt_desc_t>();
    rpc_adapter_image_fmt_desc_to_rpc(&desc, &record);
    EXPECT_EQ(std::tuple(record.fmt, record.width, record.height, record.num_planes),
              std::tuple(IMAGE_FMT_NV12, 4, 2, std::min(count, 4u)));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(record.planes[i].width, i < count ? i + 1 : kStale);
  }
}

TEST(RpcAdapter, ImagesCrossInEveryFormUnlessAPlaneExceedsItself) {
  test::Frame frame(IMAGE_FMT_NV12, 16, 8, /*stride_align=*/1);
  rpc_image_t v1 = {};
  rpc_image_v3_t v3 = {};
  rpc_adapter_image_to_rpc(frame.image(), &v1);
  rpc_adapter_image_to_rpc_v3(frame.image(), &v3);
  // Put together by hand from the first record, so that the three forms describe the same buffer
  // and have to give the same image.
  rpc_image_v2_t v2 = {{.fd = -1, .size = v1.buf_desc.size, .address = v1.buf_desc.address},
                       v1.fmt_desc};

  image_t images[3] = {};
  const auto init_all = [&] {
    return std::array{rpc_adapter_init_image_from_rpc(&v1, &images[0]),
                      rpc_adapter_init_image_from_rpc_v2(&v2, &images[1]),
                      rpc_adapter_init_image_from_rpc_v3(&v3.fmt_desc, &v3.buf, &images[2])};
  };
  ASSERT_EQ(init_all(), (std::array{BV_OK, BV_OK, BV_OK}));
  for (const image_t& image : images) {
    EXPECT_EQ(image_get_plane_ptr(&image, 1), frame.Row(1, 0));
    EXPECT_EQ(Fields(*image.buf_desc), Fields(frame.buffer().ByAddress()));
  }
  v1.buf_desc.offset = 1;
  EXPECT_REFUSED(rpc_adapter_init_image_from_rpc(&v1, images), BV_FAILED, "non-zero offset");
  // Restored so that the failures below come from the planes and not from the offset.
  v1.buf_desc.offset = 0;

  const test::LogCapture quiet;
  // Apart from the first, which has a zero in its pixel format, a sample takes 2 bytes and a row
  // has 16. Nine samples need 18, 2^31 samples need 2^32, which is 0 in 32 bits, and the last
  // plane has 4 rows in room for 1.
  const image_plane_desc_t unsound[] = {{8, 4, {2, 0}, 16, 4},
                                        {9, 4, {2, 1}, 16, 4},
                                        {1u << 31, 4, {2, 1}, 16, 4},
                                        {8, 4, {2, 1}, 16, 1}};
  for (const image_plane_desc_t& plane : unsound) {
    v1.fmt_desc.planes[1] = v2.fmt_desc.planes[1] = v3.fmt_desc.planes[1] = plane;
    EXPECT_EQ(init_all(), (std::array{BV_FAILED, BV_FAILED, BV_FAILED}));
  }

  // An image without a buffer descriptor leaves the buffer part of the record alone, so the sizes
  // written earlier are still there.
  const image_t bare = {};
  rpc_adapter_image_to_rpc(&bare, &v1);
  rpc_adapter_image_to_rpc_v3(&bare, &v3);
  EXPECT_EQ(v1.buf_desc.size, frame.buffer().size());
  EXPECT_EQ(v3.buf.size, frame.buffer().size());
}

TEST(RpcAdapter, TensorsCrossOnlyAligned) {
  const test::Buffer here(4096), there(4096);
  const image_tensor_desc_t desc = {
      {2, 3, 4}, {1, 1}, {{}, IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR, 16, 128, 0, 5}};
  const image_tensor_buf_t buf = {here.data(), 1024};
  image_tensor_t tensor, received;
  ASSERT_EQ(image_tensor_init(&tensor, &desc, &buf), BV_OK);
  auto record = Stale<rpc_image_tensor_t>();
  ASSERT_EQ(rpc_adapter_image_tensor_to_rpc(&tensor, &record), BV_OK);
  using DescWords = std::array<uint32_t, 14>;
  EXPECT_EQ(std::bit_cast<DescWords>(record.desc),
            (DescWords{2, 3, 4, 1, 1, 0, 0, 0, 0, 1, 16, 128, 0, 5}));
  EXPECT_TRUE(record.buf.ptr == here.data() && record.buf.size == 1024);

  // The layout crossed as 1, and 0x101 has that value in its low byte; the bits above do not make
  // the record invalid.
  record.desc.layout.depth_layout = 0x101;
  record.desc.layout.padding.top = 1;
  rpc_buf_t translated = {there.data(), 2048};
  ASSERT_EQ(rpc_adapter_init_image_tensor_from_rpc(&record, &translated, &received), BV_OK);
  // The receiver's own mapping takes the place of the sender's address. The padding of 1 at the
  // top moves plane 3 on by one step of 128 bytes, hence 4 * 128.
  EXPECT_EQ(image_tensor_get_plane_ptr(&received, 3), there.data() + 4 * 128);
  EXPECT_REFUSED(rpc_adapter_image_tensor_to_rpc(&received, &record), BV_FAILED, "Padded tensors");

  // 64 is not a multiple of the plane alignment of 128. The sender checks its own pointer and the
  // receiver the translated one, since an address can lose its alignment between the two.
  tensor.buf.ptr = translated.ptr = there.data() + 64;
  EXPECT_REFUSED(rpc_adapter_image_tensor_to_rpc(&tensor, &record), BV_FAILED,
                 "plane alignment 128\n");
  // Neither refusal has written to the record.
  EXPECT_EQ(record.buf.ptr, here.data());
  EXPECT_REFUSED(rpc_adapter_init_image_tensor_from_rpc(&record, &translated, &received), BV_FAILED,
                 "plane alignment 128 after RPC translation\n");
}

// A null argument makes a call a successful no-op, and it is looked at before the rest: index 9
// lies outside a group of 7, yet the null records decide. The group's count stays 7, so it was not
// reset either.
TEST(RpcAdapter, NullPointersSucceedAndChangeNothing) {
  buf_desc_grp_t group = {nullptr, 7};
  const rpc_image_tensor_t tensor_record = {};
  const rpc_image_v3_t image_record = {};
  image_tensor_t tensor;
  image_t image;
  for (int rc : {rpc_adapter_buf_desc_arr_to_rpc(nullptr, nullptr, 1),
                 rpc_adapter_buf_desc_grp_to_rpc(&group, 9, nullptr, 9),
                 rpc_adapter_init_buf_desc_grp_from_rpc(nullptr, &group, 1),
                 rpc_adapter_init_image_from_rpc(nullptr, &image),
                 rpc_adapter_init_image_from_rpc_v3(&image_record.fmt_desc, nullptr, &image),
                 rpc_adapter_image_tensor_to_rpc(&tensor, nullptr),
                 rpc_adapter_init_image_tensor_from_rpc(&tensor_record, nullptr, &tensor)}) {
    EXPECT_EQ(rc, BV_OK);
  }
  EXPECT_EQ(group.count, 7u);
}

}  // namespace
