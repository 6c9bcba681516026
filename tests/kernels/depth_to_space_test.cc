/*
 * Checks two ways of trading depth for space: the planar form weaves several planes into one
 * larger plane, and the interleaved form spreads each pixel's neighbouring elements over a square
 * block. Both are tested by small worked layouts, by comparison with a _ref twin and by refusals.
 * A shared Call holds a small valid set of arguments for either form, and ExpectRefusals first
 * proves it valid, then spoils a new one for each case. Empty sizes are tested last, for both
 * forms.
 */
#include "morza/kernels/image_plane_d2s/image_plane_d2s.h"

#include "morza/kernels/image_plane_d2s/image_plane_intrd2s.h"
#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;

constexpr decltype(image_plane_d2s)* kPlanar[] = {image_plane_d2s, image_plane_d2s_ref};
constexpr decltype(image_plane_intrd2s)* kInterleaved[] = {image_plane_intrd2s,
                                                           image_plane_intrd2s_ref};

// A call of either form on two-byte elements, valid once it has its output's size.
struct Call {
  // The type of the function pointer picks the overload. There are five pointers, although four
  // planes are the default, so that a call with num_planes set to 5 has an entry for each.
  int Run(decltype(image_plane_d2s)* d2s) const {
    const uint8_t* const planes[] = {in, in, in, in, in};
    return d2s(in_desc, planes, num_planes, &to, out, scratch, threads);
  }
  int Run(decltype(image_plane_intrd2s)* d2s) const {
    return d2s(in_desc, in, &to, out, scratch, threads);
  }

  // This comes first so that Call{out} sets the output alone and leaves the other members at their
  // defaults.
  image_plane_desc_t to;
  image_plane_desc_t from = {4, 1, {2, 1}, 8};
  // The input starts at 0, the output at 64 and the scratch line at 128, so the accepted calls,
  // with at most 32 bytes of output, overlap nothing.
  alignas(128) uint8_t memory[256] = {};
  scratch_info_t line = {memory + 128, 128};
  thread_info_t thread_info = {};

  // These defaults point into the object itself. A copied Call would still point at the original's
  // descriptor and memory, so build a new one for each case rather than copying a valid one.
  const image_plane_desc_t* in_desc = &from;
  const uint8_t* in = memory;
  uint32_t num_planes = 4;
  uint8_t* out = memory + 64;
  const scratch_info_t* scratch = &line;
  const thread_info_t* threads = nullptr;
};

using Refusal = std::pair<void (*)(Call&), const char*>;

// Expects these refusals, and those that both forms share.
void ExpectRefusals(const auto& paths, image_plane_desc_t out, std::vector<Refusal> refusals) {
  const std::initializer_list<Refusal> kShared = {
      {[](Call& c) { c.in_desc = nullptr; }, "check_valid_plane_desc: Received NULL args\n"},
      {[](Call& c) { c.to.bpp.denom = 2; }, "denom must be 1 but got 2\n"},
      {[](Call& c) { c.to.bpp.num = 3; }, "Unsupported bpp 3.\n"},
      {[](Call& c) { c.to.bpp.num = 1; }, "input bpp 2 and output bpp 1 may not differ\n"},
      {[](Call& c) { c.threads = &c.thread_info; }, "num_threads must be at least 1"},
      {[](Call& c) { c.line.ptr = nullptr; }, "check_scratch_info_valid: Received NULL scratch"},
      {[](Call& c) { c.line.size = 127; }, "expected at least: 128, got: 127\n"},
  };
  refusals.insert(refusals.end(), kShared);
  for (const auto d2s : paths) {
    // The unspoiled call must succeed, or a refusal below could have a cause other than the change
    // under test.
    EXPECT_EQ(Call{out}.Run(d2s), BV_OK);
    for (const auto& [spoil, message] : refusals) {
      Call call{out};
      spoil(call);
      EXPECT_REFUSED(call.Run(d2s), BV_FAILED, message);
    }
  }
}

TEST(PlanarDepthToSpace, OrdersPlanesByRowThenByColumn) {
  const Plane a({2, 2}, {1, 2, 3, 4}), b({2, 2}, {11, 12, 13, 14}), c({2, 2}, {21, 22, 23, 24});
  // Planes are numbered along a block's row first, so a and b share the even output rows and c
  // starts the odd ones. The null fourth plane stands for zeros.
  const uint8_t* const planes[] = {a.data(), b.data(), c.data(), nullptr};
  // The plane is made exactly as wide as the reported scratch size, so the kernel gets no spare
  // bytes beyond its own request.
  const Plane line({image_plane_d2s_get_scratch_size(2, 1000, 1, 1000), 1});
  const scratch_info_t scratch = {line.data(), line.desc()->width};
  EXPECT_EQ(scratch.size, 128u);
  for (const auto d2s : kPlanar) {
    const Plane out({4, 4});
    ASSERT_EQ(d2s(a.desc(), planes, 4, out.desc(), out.data(), &scratch, nullptr), BV_OK);
    EXPECT_EQ(out.Samples(), (std::vector{1, 11, 2, 12, 21, 0, 22, 0, 3, 13, 4, 14, 23, 0, 24, 0}));
  }
}

TEST(PlanarDepthToSpace, MatchesItsTwin) {
  const auto kernel = [](decltype(image_plane_d2s)* d2s) {
    return [=](const test::KernelCall& call) {
      std::vector<const uint8_t*> planes;
      for (const Plane& plane : call.in) planes.push_back(plane.data());
      return d2s(call.in[0].desc(), planes.data(), planes.size(), call.out[0].desc(),
                 call.out[0].data(), nullptr, call.threads);
    };
  };
  // Each case is width factor, height factor and bytes per element. {3, 2, 1} takes 6 planes of
  // 67x5 and gives one of 201x10.
  constexpr uint32_t kCases[][3] = {{1, 1, 1}, {3, 2, 1}, {2, 5, 2}};
  test::KernelHarness harness("PackRow");
  for (const auto& [up_w, up_h, bpp] : kCases) {
    harness.ExpectSame(
        {std::vector<test::PlaneShape>(up_w * up_h, {67, 5, bpp}), {{67 * up_w, 5 * up_h, bpp}}},
        kernel(image_plane_d2s), kernel(image_plane_d2s_ref));
  }
}

TEST(PlanarDepthToSpace, RefusesBadArguments) {
  // The height (1u << 31) + 2 is chosen for overflow: twice that is 2^32 + 4, which wraps to 4 in
  // 32 bits and would match the four planes given. With five planes the sizes do agree, 20 / 4 by
  // 1, so the refusal comes from the packing step. A stride of 17 leaves the first output row
  // aligned and puts the second at an odd address, hence plane set 1.
  ExpectRefusals(
      kPlanar, {8, 2, {2, 1}, 16},
      {
          {[](Call& c) { c.to.width = 9; }, "up_factor for in dim 4 and out dim 9\n"},
          {[](Call& c) { c.from.height = 0; }, "up_factor for in dim 0 and out dim 2\n"},
          {[](Call& c) { c.to.height = 3; }, "planes: 4, expected 2x3 planes instead\n"},
          {[](Call& c) { c.to.height = (1u << 31) + 2; }, "planes: 4, expected 2x2147483650"},
          {[](Call& c) {
             c.to = {20, 1, {2, 1}, 40}, c.num_planes = 5;
           },
           "Invalid number of planes: 5\nd2s: Failed to run pack for plane set 0\n"},
          {[](Call& c) { c.to.stride = 17; }, "d2s: Failed to run pack for plane set 1\n"},
      });
}

TEST(InterleavedDepthToSpace, SpreadsAPixelOverRowsOfAnyStride) {
  const Plane nine({9, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8}), four({4, 1, 2}, {1, 2, 3, 4}, 2);
  // Unlike the planar form, this one takes a stride that is odd for two-byte elements.
  const image_plane_desc_t odd_stride = {2, 2, {2, 1}, 5};
  for (const auto d2s : kInterleaved) {
    const Plane block({3, 3}), bytes({9, 1}, {9, 9, 9, 9, 9, 9, 9, 9, 9});
    ASSERT_EQ(d2s(nine.desc(), nine.data(), block.desc(), block.data(), nullptr, nullptr), BV_OK);
    EXPECT_EQ(block.Samples(), nine.Samples());
    ASSERT_EQ(d2s(four.desc(), four.data(), &odd_stride, bytes.data(), nullptr, nullptr), BV_OK);
    // Row 0 fills bytes 0 to 3 and row 1 starts at byte 5. Byte 4 is the gap between them and must
    // keep its 9.
    EXPECT_EQ(bytes.Samples(), (std::vector{1, 0, 2, 0, 9, 3, 0, 4, 0}));
  }
}

TEST(InterleavedDepthToSpace, MatchesItsTwin) {
  const auto kernel = [](decltype(image_plane_intrd2s)* d2s) {
    return [=](const test::KernelCall& call) {
      return d2s(call.in[0].desc(), call.in[0].data(), call.out[0].desc(), call.out[0].data(),
                 nullptr, call.threads);
    };
  };
  test::KernelHarness harness("DealRow");
  for (const uint32_t bpp : {1, 2}) {
    for (const uint32_t f : {1, 2, 3}) {
      for (const uint32_t pixels : {1, 5, 6, 11, 21, 22, 32, 67}) {
        // The factor is never passed; the kernel infers it from the widths. With 5 pixels and f =
        // 2, a 20x3 input becomes 10x6, and 20 / 10 gives back 2.
        harness.ExpectSame({{{pixels * f * f, 3, bpp}}, {{pixels * f, 3 * f, bpp}}},
                           kernel(image_plane_intrd2s), kernel(image_plane_intrd2s_ref));
      }
    }
  }
}

TEST(InterleavedDepthToSpace, RefusesBadArguments) {
  constexpr image_plane_desc_t kOut = {2, 2, {2, 1}, 4};
  // An output width of 1 implies a factor of 4, so the input width would have to be a multiple of
  // 4 * 4. The height (1u << 31) + 1 doubles to 2^32 + 2, which wraps to the real output height of
  // 2 and must still be caught. At 16 wide and 4x4 out the sizes agree, and the factor 4 itself is
  // refused.
  ExpectRefusals(
      kInterleaved, kOut,
      {
          {[](Call& c) { c.to.width = 0; }, "d2s_factor for in width 4 and out width 0\n"},
          {[](Call& c) { c.to.width = 3; }, "d2s_factor for in width 4 and out width 3\n"},
          {[](Call& c) { c.to.width = 1; }, "In width 4 must be divisible by 16\n"},
          {[](Call& c) { c.from.height = (1u << 31) + 1; }, "out 2 for inferred d2s_factor 2\n"},
          {[](Call& c) { c.from.width = 16, c.to.width = c.to.height = 4; },
           "check_valid_in_out_plane_desc: Unsupported inferred d2s factor 4\n"},
          {[](Call& c) { c.in = nullptr; }, "check_valid_plane_ptr: Received NULL plane ptr\n"},
          {[](Call& c) { ++c.out; }, "Received unaligned plane ptr"},
      });

  test::Workers none(0);
  Call call{kOut};
  call.threads = &call.thread_info;
  // At 128 bytes a thread, 1 << 25 threads need 2^32 bytes, which is 0 in 32 bits. The 128-byte
  // line must still count as too small.
  call.thread_info = {none.group(), 1u << 25};
  EXPECT_REFUSED(call.Run(image_plane_intrd2s), BV_FAILED, "Incorrect scratch size");
  // One thread fits the scratch line, so the call now gets as far as the group, which has no
  // workers.
  call.thread_info.num_threads = 1;
  EXPECT_REFUSED(call.Run(image_plane_intrd2s), BV_FAILED,
                 "intrd2s_bwe_mt: Failed to execute on thread group\n");
}

TEST(DepthToSpace, EmptyInputSucceeds) {
  // Neither call has sizes that form a proper factor: the first has 0 rows over 0, and the second
  // turns no columns into 5 and 3 rows into 7. An empty input is accepted all the same.
  Call no_rows{{8, 0, {2, 1}, 16}, {4, 0, {2, 1}, 8}}, no_columns{{5, 7, {2, 1}}, {0, 3, {2, 1}}};
  no_rows.num_planes = 1;
  for (const auto d2s : kPlanar) EXPECT_EQ(no_rows.Run(d2s), BV_OK);
  for (const auto d2s : kInterleaved) EXPECT_EQ(no_columns.Run(d2s), BV_OK);
}

TEST(DepthToSpace, ReturnsAtOnceFromRowsWithoutBytes) {
  // The huge row count is on the output for the planar form and on the input for the interleaved
  // one.
  Call planar{{0, UINT32_MAX, {2, 1}}}, interleaved{{0, 0, {2, 1}}};
  planar.from = {0, 1, {2, 1}};
  interleaved.from = {0, UINT32_MAX, {2, 1}};
  for (const auto d2s : kPlanar) EXPECT_AT_ONCE(planar.Run(d2s), BV_OK);
  for (const auto d2s : kInterleaved) EXPECT_AT_ONCE(interleaved.Run(d2s), BV_OK);
}

}  // namespace
