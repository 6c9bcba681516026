/*
 * Checks the integer helpers, scratch memory, rectangle copies, buffer mappings and the contiguous
 * and SKRA allocators. A ScratchReq adds up pieces and a ScratchArena must then serve the same
 * pieces in the same order from a block of that size. The buffer tests follow a descriptor from
 * mapping to unmapping and count the references left over. Failures are injected with
 * standin::Fail, whose second argument is the number of calls that still succeed.
 */
#include "morza/runtime/memory.h"

#include <algorithm>

#include "morza/runtime/buf_desc.h"
#include "morza/runtime/bv_core_resource.h"
#include "morza/runtime/bv_scratch.h"
#include "morza/runtime/contig_alloc.h"
#include "tests/support/fixtures.h"

namespace {

using standin::Call;

TEST(Integer, DivisorsAndMultiples) {
  // Zeros must not lead to a division by zero. In the last row the product would be 2^36, so Lcm
  // has to divide before it multiplies to stay within 32 bits.
  const uint32_t kCases[][4] = {{0, 0, 0, 0},      {0, 12, 12, 0},
                                {1, 48, 1, 48},    {48, 32, 16, 96},
                                {96, 64, 32, 192}, {1u << 20, 1u << 16, 1u << 16, 1u << 20}};
  for (const auto [a, b, gcd, lcm] : kCases) {
    EXPECT_EQ(bv::Gcd(a, b), gcd);
    EXPECT_EQ(bv::Lcm(a, b), lcm);
  }
}

TEST(Scratch, AnArenaServesWhatARequestAddedUp) {
  bv::ScratchReq req;
  ASSERT_EQ(req.Init(1), bv::Status::kOk);
  ASSERT_EQ(req.Add(100, 128), bv::Status::kOk);
  ASSERT_EQ(req.Add(50, 4), bv::Status::kOk);
  EXPECT_EQ(req.size, 150u);
  EXPECT_EQ(req.max_align, 128u);

  alignas(128) uint8_t block[150];
  bv::ScratchArena arena;
  ASSERT_EQ(arena.Init(block, req.size, 1), bv::Status::kOk);
  EXPECT_EQ(arena.Alloc(100, 128), block);
  // 3 is no power of two. Neither this refusal nor the next one uses up space, as the piece after
  // them starts right at 100.
  EXPECT_EQ(arena.Alloc(8, 3), nullptr);
  EXPECT_EQ(arena.Alloc(UINT32_MAX - 20, 128), nullptr);  // With its gap of 28, it would wrap to 7.
  EXPECT_EQ(arena.Alloc(50, 4), block + 100);
  EXPECT_EQ(arena.Alloc(1, 1), nullptr);

  EXPECT_EQ(arena.Init(nullptr, 64, 1), bv::Status::kMissingArgument);
  EXPECT_REFUSED(arena.Init(block, 64, 3), bv::Status::kFailed,
                 "Init: Invalid minimum alignment specified\n");
}

TEST(Scratch, ARequestRoundsEachPieceAsTheArenaWill) {
  // Each piece starts at a multiple of its own alignment or of the least, whichever is larger.
  const struct {
    // With a least alignment of 4, the second piece ends at 21 and the third, which asks for 2,
    // starts at 24. It ends at 25, the fourth starts at 32, and the total is 39.
    uint32_t size, align, offset;
  } kPieces[] = {{3, 1, 0}, {5, 16, 16}, {1, 2, 24}, {7, 8, 32}};
  bv::ScratchReq req;
  ASSERT_EQ(req.Init(4), bv::Status::kOk);
  for (const auto& piece : kPieces) ASSERT_EQ(req.Add(piece.size, piece.align), bv::Status::kOk);
  EXPECT_EQ(req.size, 39u);
  EXPECT_EQ(req.max_align, 16u);

  alignas(16) uint8_t block[39];
  bv::ScratchArena arena;
  ASSERT_EQ(arena.Init(block, req.size, 4), bv::Status::kOk);
  for (const auto& piece : kPieces)
    EXPECT_EQ(arena.Alloc(piece.size, piece.align), block + piece.offset);
  // The request counted exactly the gaps that the arena made, so nothing is left over.
  EXPECT_EQ(arena.remaining, 0u);
}

TEST(Scratch, ARequestBeyond32BitsFailsAndStaysAsItWas) {
  bv::ScratchReq req;
  ASSERT_EQ(req.Init(1), bv::Status::kOk);
  ASSERT_EQ(req.Add(0xFFFFFF00, 1), bv::Status::kOk);
  EXPECT_EQ(req.Add(0x200, 1), bv::Status::kFailed);
  EXPECT_EQ(req.Add(UINT32_MAX, 1), bv::Status::kFailed);
  // Fits exactly up to UINT32_MAX, which shows that the two failed calls added nothing.
  ASSERT_EQ(req.Add(0xFF, 1), bv::Status::kOk);
  EXPECT_EQ(req.Add(0, 2), bv::Status::kFailed);  // The rounding alone reaches 2^32.
  EXPECT_EQ(req.size, UINT32_MAX);
  // The failed request for an alignment of 2 must not raise this either.
  EXPECT_EQ(req.max_align, 1u);
}

TEST(Memory, RectanglesLeaveTheBytesBetweenTheirRows) {
  std::string text = "..........";
  // Three rows of two bytes, 4 apart in the target and 3 apart in the source. The target ends with
  // its last row, without the gap that would follow it.
  bv_opt_memcpy_rect(text.data(), 2, 3, 4, "ab-cd-ef", 3);
  EXPECT_EQ(text, "ab..cd..ef");
  // The value is cut to one byte, as memset does.
  bv_opt_memset_rect(text.data() + 1, 2, 2, 5, 0x100 + 'x');
  EXPECT_EQ(text, "axx.cdxxef");
  // Here the stride equals the width, so the rows touch and form one run of four bytes.
  bv_opt_memcpy_rect(text.data(), 2, 2, 2, "1234", 2);
  EXPECT_EQ(text, "1234cdxxef");
}

TEST(BufDesc, AReferenceIsFlushedAndReturnedButAPermanentMappingStays) {
  const test::Buffer buffer(8192);
  buffer.data()[8191] = 42;
  buf_desc_t first = buffer.ByDescriptor(), second = first, permanent = first;
  ASSERT_EQ(buf_desc_map_get(&first, /*flush=*/true), BV_OK);
  ASSERT_EQ(buf_desc_map_get(&second, /*flush=*/false), BV_OK);
  ASSERT_EQ(buf_desc_map(&permanent), BV_OK);

  // The copy takes over the address but no reference of its own.
  buf_desc_t copy;
  buf_desc_init_from_desc(&copy, &first);
  std::vector<standin::CacheClean> cleans;
  standin::SetCacheCleanSink([&](const standin::CacheClean& clean) { cleans.push_back(clean); });
  // Three descriptors are unmapped, yet there is one flush: the copy has nothing to return, the
  // permanent mapping stays, and first gives back the reference it took with a flush.
  for (buf_desc_t* desc : {&copy, &permanent, &first}) EXPECT_EQ(buf_desc_unmap(desc), BV_OK);
  // Removed before second is unmapped and before cleans goes out of scope, since the sink holds a
  // reference to it.
  standin::SetCacheCleanSink(nullptr);

  EXPECT_EQ(cleans, (std::vector<standin::CacheClean>{{copy.ptr, 8192, TAVOS_MEM_CACHE_FLUSH}}));
  EXPECT_EQ(first.ptr, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(permanent.ptr)[8191], 42);
  // The other reference keeps the memory mapped after first has returned its own.
  EXPECT_EQ(static_cast<uint8_t*>(second.ptr)[8191], 42);
  EXPECT_EQ(buf_desc_unmap(&second), BV_OK);
}

TEST(BufDesc, MappingFailsWithoutThePlatformsEntryOrWithABadDescriptor) {
  const test::Buffer buffer(4096);
  // 1 << 20 is meant as a descriptor number that is not open.
  buf_desc_t closed = {.fd = 1 << 20, .size = 4096}, desc = buffer.ByDescriptor();
  EXPECT_EQ(buf_desc_map(&closed), BV_FAILED);
  EXPECT_EQ(buf_desc_map_get(&closed, false), BV_FAILED);
  EXPECT_EQ(closed.ptr, nullptr);
  // Now a good descriptor must fail too, because neither mapping entry is there.
  standin::SetPresent(KEL_ENTRY_MMAP, false);
  standin::SetPresent(KEL_ENTRY_MMAP_GET, false);
  EXPECT_EQ(buf_desc_map(&desc), BV_FAILED);
  EXPECT_EQ(buf_desc_map_get(&desc, false), BV_FAILED);
}

TEST(BufDescGroup, MapsAllOrNothingAndUnmapsOnlyWithinItself) {
  const test::Buffer buffer(4096);
  const std::vector<buf_desc_t> descs(4, buffer.ByDescriptor());
  buf_desc_grp_t group;
  EXPECT_EQ(buf_desc_grp_init(&group, nullptr, 4), BV_FAILED);
  ASSERT_EQ(buf_desc_grp_init(&group, descs.data(), 4), BV_OK);
  // Two mappings succeed and the third fails, so the group must return the first two.
  standin::Fail(Call::kMap, 2);
  EXPECT_EQ(buf_desc_grp_map_get(&group, false), BV_FAILED);
  EXPECT_EQ(standin::LiveMapReferences(), 0u);

  ASSERT_EQ(buf_desc_grp_map_get(&group, false), BV_OK);
  EXPECT_EQ(buf_desc_grp_unmap_range(&group, 0, 5), BV_FAILED);
  // The end is exclusive: this returns descriptors 1 and 2 and leaves 0 and 3. The full unmap
  // below must cope with the two already returned.
  EXPECT_EQ(buf_desc_grp_unmap_range(&group, 1, 3), BV_OK);
  EXPECT_EQ(standin::LiveMapReferences(), 2u);
  EXPECT_EQ(buf_desc_grp_unmap(&group), BV_OK);
  buf_desc_grp_destroy(&group);
}

TEST(BufDescGroup, AllocatesAllOrNothing) {
  const buf_desc_grp_alloc_req_t reqs[] = {{1}, {5000}, {33}};
  buf_desc_grp_t group;
  for (const uint32_t align : {0, 1, 2, 4, 256}) {
    ASSERT_EQ(buf_desc_grp_heap_aligned_alloc_init(&group, align, reqs, 3), BV_OK);
    // An alignment of 0 is accepted and asks for nothing, hence the 1 in its place.
    EXPECT_TRUE(bv::IsAligned(group.descs[2].ptr, std::max(align, 1u)));
    EXPECT_EQ(group.descs[2].size, 33u);
    buf_desc_grp_heap_alloc_destroy(&group);
  }
  EXPECT_EQ(buf_desc_grp_heap_aligned_alloc_init(&group, 48, reqs, 3), BV_FAILED);
  ASSERT_EQ(buf_desc_grp_contig_alloc_init(&group, reqs, 3), BV_OK);
  EXPECT_TRUE(bv::IsAligned(group.descs[1].ptr, 4096));
  // 5000 bytes take two whole pages, and all 8192 bytes must be writable.
  bv_opt_memset(group.descs[1].ptr, 0xFF, 8192);
  buf_desc_grp_contig_alloc_destroy(&group);

  const test::LogCapture quiet;
  for (const auto init : {buf_desc_grp_heap_alloc_init, buf_desc_grp_contig_alloc_init}) {
    // Each of the first four allocations must be able to fail, one more than the three buffers.
    // The group is null afterwards, so there is nothing to destroy.
    for (uint32_t call = 0; call < 4; ++call) {
      standin::Fail(Call::kAllocate, call);
      EXPECT_EQ(init(&group, reqs, 3), BV_FAILED);
      EXPECT_TRUE(buf_desc_grp_is_null(&group));
    }
  }
}

TEST(ContigAlloc, Refusals) {
  EXPECT_EQ(contig_alloc(0xFFFFE001), nullptr);
  // Freeing null counts as success.
  EXPECT_EQ(contig_free(nullptr), BV_OK);
  standin::Fail(Call::kPoolAttach);
  EXPECT_REFUSED(contig_alloc(1), nullptr, "Failed to attach the DDR memory region.");
  standin::Fail(Call::kRegionCreate);
  EXPECT_REFUSED(contig_alloc(1), nullptr, "Failed to create the DDR memory region mapping.");
}

TEST(Skra, TakesTheMostThatTheRangeAllowsWithinFiveAttempts) {
  uint32_t total = 0;
  ASSERT_EQ(bv_skra_get_total_size(&total), BV_OK);
  const struct {
    // A max of 0 asks for everything there is. Four refusals still leave the fifth attempt, which
    // gets the full 65536, while a fifth refusal ends the search. A min above the total cannot be
    // met.
    uint32_t min, max, refusals, got;
  } kCases[] = {
      {0, 0, 0, total}, {1, 65536, 4, 65536}, {1, 65536, 5, 0}, {total + 1, total + 1, 0, 0}};
  for (const auto& c : kCases) {
    standin::Fail(Call::kSkraRequest, 0, c.refusals);
    // Starts at 1 so that a failed call has to write the 0 itself.
    uint32_t got = 1;
    void* block = bv_skra_alloc_range(c.min, c.max, &got);
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(block != nullptr, c.got != 0);
    // Runs for the failed cases too, so null must be accepted here.
    EXPECT_EQ(bv_skra_free(block), BV_OK);
  }
  standin::Fail(Call::kSkraQuery);
  EXPECT_REFUSED(bv_skra_alloc(1, nullptr), nullptr, "Unable to query total SKRA, ret: 1\n");
}

}  // namespace
