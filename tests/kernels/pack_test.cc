/*
 * Tests packing, which interleaves the elements of several planes into one output row, on both the
 * main path and its reference twin. Packer adapts either path to the harness for random
 * comparisons, and literal images fix the element order. The remaining tests build a Call, which
 * is valid as constructed, and alter one part of it. They cover the messages of refused calls and
 * also when the line of zeros that stands in for missing planes is allocated or cleared.
 */
#include "morza/kernels/image_plane_pack/image_plane_pack.h"

#include <algorithm>

#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;

constexpr decltype(image_plane_pack)* kPaths[] = {image_plane_pack, image_plane_pack_ref};

// Packs the inputs of a call, followed by missing planes up to `num_planes`.
test::Kernel Packer(decltype(image_plane_pack)* pack, uint32_t num_planes) {
  return [=](const test::KernelCall& call) {
    // The vector starts out full of null pointers, so the entries after the call's own inputs
    // remain null and count as missing planes. num_planes must not be less than the number of
    // inputs.
    std::vector<const uint8_t*> planes(num_planes);
    for (size_t k = 0; k < call.in.size(); ++k) planes[k] = call.in[k].data();
    return pack(call.in[0].desc(), planes.data(), num_planes, call.out[0].desc(),
                call.out[0].data(), nullptr, call.threads);
  };
}

TEST(Pack, MatchesItsTwin) {
  test::KernelHarness harness("PackRow");
  for (const uint32_t bpp : {1, 2}) {
    for (const uint32_t count : {1, 2, 3, 4, 8, 16, 32}) {
      for (const uint32_t width : {3, 17, 64, 131}) {
        // At width 17 only the first half of the planes is present, rounded up: 2 of 3, or 16 of
        // 32. The output below is still sized for the full count, as missing planes take up room
        // in it.
        const uint32_t present = width == 17 ? (count + 1) / 2 : count;
        harness.ExpectSame(
            {std::vector<test::PlaneShape>(present, {width, 3, bpp}), {{width * count, 3, bpp}}},
            Packer(image_plane_pack, count), Packer(image_plane_pack_ref, count));
      }
    }
  }
}

TEST(Pack, MissingPlanesReadAsZerosFromTheLentLine) {
  const Plane a({2, 2, 2}, {1, 2, 3, 4}, 2), b({2, 2, 2}, {1000, 2000, 3000, 4000}, 2);
  const uint8_t* const planes[] = {a.data(), b.data(), nullptr};
  for (const auto pack : kPaths) {
    const Plane out({6, 2, 2});
    const Plane line({image_plane_pack_get_scratch_size(2, 2), 1});
    const scratch_info_t scratch = {line.data(), line.desc()->width};
    // With allocation set to fail, the call can succeed only by using the lent line for the
    // missing third plane.
    standin::Fail(standin::Call::kAllocate);
    ASSERT_EQ(pack(a.desc(), planes, 3, out.desc(), out.data(), &scratch, nullptr), BV_OK);
    // Reads as a[0], b[0], 0, a[1], b[1], 0 and so on, row after row.
    EXPECT_EQ(out.Samples(2), (std::vector{1, 1000, 0, 2, 2000, 0, 3, 3000, 0, 4, 4000, 0}));
  }
}

TEST(Pack, WideElementsFollowAnOddOutputStride) {
  const Plane in({1, 2, 2}, {0x0201, 0x0403}, 2);
  const uint8_t* const planes[] = {in.data()};
  // Two single-byte columns with a stride of 3 put the second output row at an odd offset,
  // although the packed elements are two bytes wide. The 9 at offset 2 is padding and has to
  // survive.
  const image_plane_desc_t out_desc = {2, 2, {1, 1}, 3};
  for (const auto pack : kPaths) {
    const Plane out({5, 1}, {0, 0, 9, 0, 0});
    ASSERT_EQ(pack(in.desc(), planes, 1, &out_desc, out.data(), nullptr, nullptr), BV_OK);
    EXPECT_EQ(out.Samples(), (std::vector{1, 2, 9, 3, 4}));
  }
}

// A valid call that packs three planes of 4 × 1 two-byte elements.
struct Call {
  int Run(decltype(image_plane_pack)* pack) const {
    return pack(in_desc, planes, num_planes, out_desc, out, scratch, threads);
  }

  // Input planes share the first 8 bytes, the output takes 24 bytes from offset 64, and the line
  // fills the second half. The alignment makes offset 128 a valid start for the line and offset 64
  // an improper one.
  alignas(128) uint8_t memory[256] = {};
  image_plane_desc_t from = {4, 1, {2, 1}, 8}, to = {12, 1, {2, 1}, 24};
  const uint8_t* three[3] = {memory, memory, memory};
  scratch_info_t line = {memory + 128, 128};
  thread_info_t no_group = {nullptr, 1};

  // The call goes through these pointers, so a case can either null an argument or edit what it
  // points to. They point into the object itself, so a copied Call would still refer to the
  // original; construct a new one instead.
  const image_plane_desc_t *in_desc = &from, *out_desc = &to;
  const uint8_t* const* planes = three;
  uint32_t num_planes = 3;
  uint8_t* out = memory + 64;
  const scratch_info_t* scratch = nullptr;
  const thread_info_t* threads = nullptr;
};

TEST(Pack, RefusesBadArgumentsAndFreesItsLine) {
  // Some values sit right at a limit: a line of 127 bytes is one short, and a width of 2^31
  // two-byte elements is 2^32 bytes, which wraps to zero in 32 bits. Clearing three[1] leaves a
  // present plane after a missing one, which is refused because only trailing planes may be
  // missing.
  const std::pair<void (*)(Call&), const char*> kCases[] = {
      {[](Call& c) { c.in_desc = nullptr; }, "Init: Received NULL input plane desc.\n"},
      {[](Call&) { standin::Fail(standin::Call::kAllocate); }, "Take: Failed to allocate"},
      {[](Call& c) { c.from.width = 0; }, "Init: Failed to allocate"},
      {[](Call& c) { c.scratch = &c.line, c.line.ptr = nullptr; },
       "CheckScratchInfo: Received NULL"},
      {[](Call& c) { c.scratch = &c.line, c.line.ptr = c.out; }, "improperly aligned"},
      {[](Call& c) { c.scratch = &c.line, c.line.size = 127; }, "at least: 128, got: 127\n"},
      {[](Call& c) { c.scratch = &c.line, c.from.width = 1u << 31; }, "Incorrect scratch size"},
      {[](Call& c) { c.planes = nullptr; }, "check_valid_plane_ptrs: Received NULL args\n"},
      {[](Call& c) { c.num_planes = 1000; }, "Invalid number of planes: 1000\n"},
      {[](Call& c) { c.out_desc = nullptr; }, "check_valid_plane_desc: Received NULL args\n"},
      {[](Call& c) { c.from.bpp.denom = 2; }, "denom must be 1 but got 2\n"},
      {[](Call& c) { c.to.stride = 25; }, "unaligned stride 25\n"},
      {[](Call& c) { c.num_planes = 0; }, "Invalid output plane byte width\n"},
      {[](Call& c) { c.to.height = 2; }, "heights in: 1, out: 2\n"},
      {[](Call& c) { c.three[1] = nullptr; }, "non NULL plane ptr in index 2"},
      {[](Call& c) { ++c.three[1]; }, " in index 1\n"},
      {[](Call& c) { c.out = nullptr; }, "Received NULL plane ptr in index 0\n"},
      {[](Call& c) { ++c.out; }, "Received unaligned plane ptr"},
      {[](Call& c) { c.threads = &c.no_group; }, "thread_group may not be NULL"},
  };
  for (const auto pack : kPaths) {
    // The unchanged call succeeds, so each refusal below is due to its one change.
    EXPECT_EQ(Call().Run(pack), BV_OK);
    for (const auto& [spoil, message] : kCases) {
      Call call;
      spoil(call);
      EXPECT_REFUSED(call.Run(pack), BV_FAILED, message);
    }
  }
}

// The line is taken and cleared only once every check has passed, and only for rows to pack.
TEST(Pack, TakesAndClearsTheLineOnlyForWork) {
  const std::pair<void (*)(Call&), int> kCases[] = {
      {[](Call& c) { c.num_planes = 7; }, BV_FAILED},
      {[](Call& c) { c.threads = &c.no_group; }, BV_FAILED},
      {[](Call& c) { c.from.bpp.num = c.to.bpp.num = 4; }, BV_FAILED},
      {[](Call& c) { c.from.height = c.to.height = 0; }, BV_OK},
      {[](Call& c) { c.num_planes = 0, c.to.width = 0; }, BV_OK},
  };
  for (const auto pack : kPaths) {
    for (const auto& [change, result] : kCases) {
      for (const bool lent : {false, true}) {
        Call call;
        change(call);
        if (lent) call.scratch = &call.line;
        // The marker bytes show whether a lent line was cleared. When no line is lent, the
        // allocation count compared below tells whether one was taken.
        std::fill_n(call.memory + 128, 128, 0xA5);
        const uint32_t allocations = standin::CallCount(standin::Call::kAllocate);
        EXPECT_EQ(call.Run(pack), result);
        EXPECT_EQ(standin::CallCount(standin::Call::kAllocate), allocations);
        EXPECT_EQ(std::count(call.memory + 128, call.memory + 256, 0xA5), 128);
      }
    }
  }
}

TEST(Pack, ReturnsAtOnceFromRowsWithoutBytes) {
  Call no_columns, no_planes;
  // UINT32_MAX rows of zero bytes would take a long time to step through one by one, so the call
  // has to notice that there is nothing to copy.
  no_columns.from = no_columns.to = {0, UINT32_MAX, {2, 1}, 0};
  // A line is lent because an input width of zero is refused when the call has to allocate its
  // own.
  no_columns.scratch = &no_columns.line;
  no_planes.from = {4, UINT32_MAX, {2, 1}, 0};
  no_planes.to = {0, UINT32_MAX, {2, 1}, 0};
  no_planes.num_planes = 0;
  for (const auto pack : kPaths) {
    EXPECT_AT_ONCE(no_columns.Run(pack), BV_OK);
    EXPECT_AT_ONCE(no_planes.Run(pack), BV_OK);
  }
}

TEST(Pack, FailsForFourByteElementsAndWithoutWorkers) {
  test::Workers two(2), none(0);
  Call call;
  call.from.bpp.num = call.to.bpp.num = 4;
  call.threads = two.info();
  EXPECT_REFUSED(call.Run(image_plane_pack), BV_FAILED,
                 "pack_bwe_mt: Unable to resolve pack fptr\n");
  EXPECT_EQ(call.Run(image_plane_pack_ref), BV_FAILED);

  const thread_info_t no_workers = {none.group(), 1};
  // Back to two-byte elements, so that the element size no longer fails the call before it reaches
  // the group without workers.
  call.from.bpp.num = call.to.bpp.num = 2;
  call.threads = &no_workers;
  EXPECT_REFUSED(call.Run(image_plane_pack), BV_FAILED,
                 "pack_bwe_mt: Failed to execute on thread group\n");
}

}  // namespace
