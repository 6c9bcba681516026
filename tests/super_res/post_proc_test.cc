/*
 * Checks the step that adds a network's residuals to a bilinear picture, in two implementations
 * that must agree to the bit. Broad sweeps go through ExpectTwins, which runs both entries on the
 * same planes, with and without lent scratch. Hand-worked values go through Reconstruct, which
 * reads the samples back as integers. Refusals start from Call, a valid set of arguments that a
 * test spoils before Run passes them on, and then look for stray writes in the output memory. The
 * remaining tests cover scratch sizes, failing allocations, worker groups and the small query
 * functions.
 */
#include <cmath>
#include <cstring>
#include <numeric>

#include "morza/super_res/super_res_post_proc.h"
#include "morza/super_res/super_res_post_proc_line_view.h"
#include "tests/support/kernel_harness.h"

namespace {

using Entry = decltype(&super_res_post_proc);
using Params = super_res_post_proc_params_t;
using test::Plane;

// ExpectTwins shows only that the two entries agree, so a mistake common to both would pass there.
// Tests that loop over this table hold them to fixed results instead.
constexpr Entry kEntries[] = {super_res_post_proc, super_res_post_proc_ref};

// Each step of an element is one 8-bit code, or four 10-bit codes.
constexpr Params kUnitParams = {1.0f / 256, -128, {1, -1, 1}, 0, 8};

// Ten-bit samples take two bytes and sit in the upper ten bits, which is why expected values below
// are shifted left by 6.
uint32_t Bpp(const Params& params) { return params.bitwidth == 8 ? 1 : 2; }

// Works on its own copy, so a constexpr base set can be reused. Bitwidth and Bpp() must agree, as
// the kernel refuses a plane whose bytes per sample don't fit the bitwidth.
Params With(Params params, uint32_t bitwidth, bool smoothing) {
  params.bitwidth = bitwidth;
  params.smoothing = smoothing;
  return params;
}

// Holds the two entries against each other for a network of `width` × `height` pixels.
void ExpectTwins(test::KernelHarness& harness, uint32_t width, uint32_t height, uint32_t r,
                 const Params& params) {
  const auto kernel = [&](Entry entry) {
    // Captures by copy because `entry` is a parameter of the outer lambda and is gone by the time
    // the harness makes the call.
    return [=](const test::KernelCall& call) {
      // The least scratch at its worst alignment, or the heap.
      const uint32_t threads = call.threads ? call.threads->num_threads : 1;
      const uint32_t size =
          super_res_post_proc_get_scratch_size(width * r, r, Bpp(params), threads);
      // The extra byte makes room for the shift by one, so the kernel gets exactly `size` bytes
      // and has to find its alignment within them.
      const Plane memory({size + 1, 1});
      const scratch_info_t scratch = {memory.data() + 1, size};
      return entry(call.in[0].desc(), call.in[0].data(), call.in[1].desc(), call.in[1].data(),
                   call.out[0].desc(), call.out[0].data(), &params,
                   threads == 2 ? nullptr : &scratch, call.threads);
    };
  };
  // By `r`, the network plane has r² elements for a pixel and the output has r × r samples, so 5 ×
  // 17 pixels by 3 give a 45 × 17 network plane and a 15 × 51 picture.
  const test::PlaneShape luma = {width * r, height * r, Bpp(params)};
  harness.ExpectSame({{{width * r * r, height}, luma}, {luma}}, kernel(super_res_post_proc),
                     kernel(super_res_post_proc_ref));
}

TEST(Reconstruction, MatchesItsTwinInEveryShape) {
  constexpr test::PlaneShape kSizes[] = {{1, 1}, {5, 17}, {17, 2}, {22, 3}, {64, 10}, {131, 5}};
  // Both clip bounds come into play: scale times gain is 0.00403, so element 0 gives -0.48,
  // clipped to -0.4, and element 255 gives 0.54, clipped to 0.45.
  constexpr Params kParams = {0.0031f, -120, {1.3f, -0.4f, 0.45f}};
  test::KernelHarness harness("TargetKernels");
  for (const uint32_t bitwidth : {8, 10}) {
    for (const uint32_t r : {1, 2, 3}) {
      for (const bool smoothing : {false, true}) {
        for (const test::PlaneShape& size : kSizes) {
          ExpectTwins(harness, size.width, size.height, r, With(kParams, bitwidth, smoothing));
        }
      }
    }
  }
}

TEST(Reconstruction, MatchesItsTwinAtTheEndsOfTheParameterRanges) {
  // Covers residuals that are all clipped (255 × 0.08 is 20.4), a scale of zero, a scale times
  // gain of 2e-7 that is far below 2^-16, and a gain of zero whose residual is still lifted to a
  // positive lower bound.
  constexpr Params kCases[] = {
      {0.04f, 255, {2, -1, 1}},         {0.04f, -255, {2, -1, 1}},
      {0.04f, -100, {2, -1, 1}},        {0.0f, 17, {1, -1, 1}},
      {0.00002f, -200, {0.01f, -1, 1}}, {1.0f / 512, -128, {1, -1, 1}},
      {0.0013f, 255, {0.7f, -1, 1}},    {0.01f, -128, {1, -0.3f, -0.3f}},
      {0.01f, -128, {0, 0.001f, 0.9f}}, {1.0f / 2048, -255, {1, -0.0001f, 0}},
  };
  test::KernelHarness harness("TargetKernels");
  for (const Params& params : kCases) {
    for (const uint32_t bitwidth : {8, 10}) {
      ExpectTwins(harness, 300, 4, 1, With(params, bitwidth, false));
    }
  }
}

// The output takes its size from `bilinear`, and the kernel infers the factor from the widths: a
// network row of 18 over an output row of 6 means 3. Null scratch and threads leave the kernel to
// its heap and the calling thread.
std::vector<int> Reconstruct(Entry entry, const Plane& nn, const Plane& bilinear,
                             const Params& params) {
  const Plane out({bilinear.desc()->width, bilinear.desc()->height, Bpp(params)});
  EXPECT_EQ(entry(nn.desc(), nn.data(), bilinear.desc(), bilinear.data(), out.desc(), out.data(),
                  &params, nullptr, nullptr),
            BV_OK);
  return out.Samples(Bpp(params));
}

Plane Flat(test::PlaneShape shape, uint16_t sample) {
  Plane plane(shape);
  for (uint32_t y = 0; y < shape.height; ++y) {
    for (uint32_t x = 0; x < shape.width; ++x) {
      // Copies the first `bpp` bytes of the sample, which on a little-endian host is its low byte
      // for one-byte planes.
      std::memcpy(&plane.Row(y)[x * shape.bpp], &sample, shape.bpp);
    }
  }
  return plane;
}

TEST(Reconstruction, ComputesHandWorkedSamples) {
  // The residual is (element + offset) × scale × gain, clipped, then counted in 256 codes, or 1024
  // for ten bits. Element 0 with offset -255 gives -20.4; a lower bound of -0.25 makes that -64
  // codes, so 100 becomes 36, while two bounds of 0.5 force +128 and give 228. The ten-bit base
  // with its low six bits set shows that they are dropped: 600 + 12 is 612.
  constexpr struct {
    Params params;
    uint16_t element, base;
    int expected;
  } kCases[] = {
      {kUnitParams, 131, 100, 103},
      {{1.0f / 256, -128, {0.5f, -1, 1}, 0, 8}, 125, 100, 98},  // -1.5 is floored.
      {{0.003f, 0, {0.999f, -1, 1}, 0, 8}, 200, 0, 153},        // 197 × 256 × 200 / 2^16
      {{0.04f, 0, {2, -1, 1}, 0, 8}, 255, 250, 255},
      {{0.04f, -255, {2, -1, 1}, 0, 8}, 0, 255, 0},
      {{0.04f, -255, {2, -0.25f, 1}, 0, 8}, 0, 100, 36},
      {{0.04f, -255, {2, 0.5f, 0.5f}, 0, 8}, 0, 100, 228},
      {{1.0f / 256, -128, {1, -1, 1}, 0, 10}, 131, 600 << 6 | 63, 612 << 6},
      {{1.0f / 256, -128, {1, -1, 1}, 1, 10}, 131, 1020 << 6, 1023 << 6},
  };
  for (const Entry entry : kEntries) {
    for (const auto& [params, element, base, expected] : kCases) {
      EXPECT_EQ(Reconstruct(entry, Flat({1, 1}, element), Flat({1, 1, Bpp(params)}, base), params),
                std::vector{expected});
    }
  }
}

TEST(Reconstruction, SpreadsChannelsOverSpace) {
  // Elements run from 128, which stands for a residual of zero, so over a base of zero each output
  // sample is the index of its element. By 2, the first four elements fill the first 2 × 2 block
  // row by row, and the next four fill the block to its right.
  const Plane nn({18, 1});
  std::iota(nn.Row(0).begin(), nn.Row(0).end(), 128);
  const Plane by_two({8, 1}, {128, 129, 130, 131, 132, 133, 134, 135});
  for (const Entry entry : kEntries) {
    EXPECT_EQ(Reconstruct(entry, by_two, Flat({4, 2}, 0), kUnitParams),
              (std::vector{0, 1, 4, 5, 2, 3, 6, 7}));
    EXPECT_EQ(Reconstruct(entry, nn, Flat({6, 3}, 0), kUnitParams),
              (std::vector{0, 1, 2, 9, 10, 11, 3, 4, 5, 12, 13, 14, 6, 7, 8, 15, 16, 17}));
  }
}

TEST(Reconstruction, SmoothsWithRepeatedEdges) {
  // The window is as wide and high as the factor. By 2 it holds the sample, its left and upper
  // neighbours and the one between them: 40 at the left edge counts twice, and (40 + 40 + 0 + 0) /
  // 4 is 20. By 3 it is centred: the corner 90 counts four times, and 360 / 9 is 40. Results are
  // rounded down.
  const Params eight = With(kUnitParams, 8, true), ten = With(kUnitParams, 10, true);
  for (const Entry entry : kEntries) {
    EXPECT_EQ(
        Reconstruct(entry, Flat({8, 1}, 128), Plane({4, 2}, {0, 0, 255, 0, 40, 0, 0, 0}), eight),
        (std::vector{0, 0, 127, 127, 20, 10, 63, 63}));
    EXPECT_EQ(
        Reconstruct(entry, Flat({9, 1}, 128), Plane({3, 3}, {0, 0, 255, 0, 0, 0, 90, 0, 0}), eight),
        (std::vector{0, 56, 113, 20, 38, 56, 40, 20, 0}));
    // Nine times 114/1024 is a little more than 1.
    EXPECT_EQ(Reconstruct(entry, Flat({9, 1}, 128), Flat({3, 3, 2}, 600 << 6), ten),
              std::vector(9, 601 << 6));
    EXPECT_EQ(Reconstruct(entry, Flat({9, 1}, 128), Flat({3, 3, 2}, 1023 << 6), ten),
              std::vector(9, 1023 << 6));
  }
}

// A valid 8-bit call by 2, for tests to alter.
struct Call {
  int Run(Entry entry) const {
    return entry(nn_desc, nn, &bilinear_plane, bilinear, &out_plane, out, params, scratch, thread);
  }
  // The network plane stays at one byte for an element, which the vector entry needs even for
  // ten-bit output.
  void MakeTenBit() {
    values.bitwidth = 10;
    bilinear_plane.bpp.num = out_plane.bpp.num = 2;
  }
  // Looks at the whole allocation, so a write past the six-pixel rows shows as well. The inputs
  // are all 128, so a sample written by mistake would not be 0.
  bool Untouched() const { return memory.Samples() == std::vector(128 * 4, 0); }

  Plane input = Flat({128, 4}, 128), memory = Flat({128, 4}, 0), lines{{1024, 1}};
  image_plane_desc_t nn_plane = {12, 2, {1, 1}, 128};
  image_plane_desc_t bilinear_plane = {6, 4, {1, 1}, 128}, out_plane = bilinear_plane;
  Params values = kUnitParams;
  // 512 bytes is exactly what one thread needs for this call; one byte less is refused.
  scratch_info_t lent = {lines.data(), 512};
  thread_info_t threads = {};

  // These point into the object itself, so a copied Call would still refer to the original's
  // planes. They also rely on the members above being initialised first.
  const image_plane_desc_t* nn_desc = &nn_plane;
  uint8_t *nn = input.data(), *bilinear = input.data(), *out = memory.data();
  const Params* params = &values;
  const scratch_info_t* scratch = &lent;
  const thread_info_t* thread = nullptr;
};

// The lambdas capture nothing, which lets them convert to plain function pointers in a constexpr
// table. The network height 0x80000002 is there because doubling it in 32 bits wraps to 4, the
// true output height, so a plain 32-bit product would accept it.
constexpr struct {
  void (*spoil)(Call&);
  const char* message;
} kRefusals[] = {
    {[](Call& c) { c.params = nullptr; }, "check_valid_scalar_params: Received NULL args\n"},
    {[](Call& c) { c.nn_desc = nullptr; }, "check_valid_plane_desc: Received NULL args\n"},
    {[](Call& c) { c.out_plane.bpp.denom = 2; }, "denom must be 1 but got 2\n"},
    {[](Call& c) { c.bilinear_plane.bpp.num = 3; }, "Unsupported bpp 3.\n"},
    {[](Call& c) { c.nn_plane.bpp.num = 2; }, "input bpp 2 and output bpp 1 may not differ"},
    {[](Call& c) { c.nn_plane.width = 13; }, "d2s_factor for in width 13 and out width 6\n"},
    {[](Call& c) { c.out_plane.width = 0; }, "d2s_factor for in width 12 and out width 0\n"},
    {[](Call& c) { c.nn_plane.width = 10, c.out_plane.width = 5; }, "10 must be divisible by 4\n"},
    {[](Call& c) { c.nn_plane.height = 0x80000002; }, "and out 4 for inferred d2s_factor 2\n"},
    {[](Call& c) { c.nn_plane.width = 16, c.nn_plane.height = 1, c.out_plane.width = 4; },
     "check_valid_in_out_plane_desc: Unsupported inferred d2s factor 4\n"},
    {[](Call& c) { c.bilinear_plane.bpp.num = 2; }, "bilinear bpp 2 and output bpp 1 may not"},
    {[](Call& c) { c.bilinear_plane.width = 8; }, "width 8 must match output width 6\n"},
    {[](Call& c) { c.bilinear_plane.height = 2; }, "height 2 must match output height 4\n"},
    {[](Call& c) { c.values.bitwidth = 10; }, "Invalid bpp 1 for bitwidth 10"},
    {[](Call& c) { c.nn = nullptr; }, "Received NULL plane ptr\n"},
    {[](Call& c) { c.out = nullptr; }, "Received NULL plane ptr\n"},
    {[](Call& c) { c.MakeTenBit(), ++c.bilinear; }, "Received unaligned plane ptr"},
    {[](Call& c) { c.values.ctrls.residual_gain = NAN; },
     "gain must be in the range 0.000000 to 2."},
    {[](Call& c) { c.values.ctrls.residual_gain = 2.01f; }, "Received invalid controls\n"},
    {[](Call& c) { c.values.ctrls.residual_clip_lower = -1.5f; }, "clip lower bound must be in"},
    {[](Call& c) { c.values.ctrls.residual_clip_upper = 1.5f; }, "clip upper bound must be in"},
    {[](Call& c) {
       // Each bound is within -1 to 1 by itself; only their order is wrong.
       c.values.ctrls = {1, 0.5f, 0.2f};
     },
     "Invalid residual clip bound provided"},
    {[](Call& c) { c.values.quant_scale = -0.001f; }, "to 0.040000, but got -0.001000 instead\n"},
    {[](Call& c) { c.values.quant_scale = 0.041f; }, "Received invalid quantization params\n"},
    {[](Call& c) { c.values.quant_offset = -256; }, "range -255 to 255, but got -256instead\n"},
    {[](Call& c) { c.MakeTenBit(), c.values.bitwidth = 9; }, "Recieved invalid bitwidth 9"},
    {[](Call& c) { c.thread = &c.threads; }, "num_threads must be at least 1.\n"},
    {[](Call& c) { c.lent.ptr = nullptr; }, "Received NULL scratch buffer\n"},
    {[](Call& c) { --c.lent.size; }, "expected at least: 512, got: 511\n"},
};

TEST(Reconstruction, RefusesInvalidArgumentsBeforeWriting) {
  for (const Entry entry : kEntries) {
    for (const auto& [spoil, message] : kRefusals) {
      // A fresh Call for each row keeps one row's damage out of the next.
      Call call;
      spoil(call);
      EXPECT_REFUSED(call.Run(entry), BV_FAILED, message);
      EXPECT_TRUE(call.Untouched()) << message;
    }
  }
}

TEST(Reconstruction, AnEmptyNetworkPlaneNeedsNoScratch) {
  for (const Entry entry : kEntries) {
    for (const uint32_t out_width : {0, 6}) {
      Call call;
      // With no network elements the call succeeds before scratch or factor matter: a zero output
      // width, refused when the network is 12 wide, passes here, and an output width of 6 is left
      // unwritten.
      call.nn_plane.width = call.lent.size = 0;
      call.out_plane.width = call.bilinear_plane.width = out_width;
      EXPECT_EQ(call.Run(entry), BV_OK);
      EXPECT_TRUE(call.Untouched());
    }
  }
}

TEST(Reconstruction, OnlyTheTwinTakesTwoByteElements) {
  Call call;
  // Two-byte elements with one-byte output are refused by an earlier check, so the call has to be
  // ten-bit to get as far as the lookup of a kernel.
  call.MakeTenBit();
  call.nn_plane.bpp.num = 2;
  EXPECT_REFUSED(call.Run(super_res_post_proc), BV_FAILED,
                 "post_proc_bwe_range: Unable to resolve process fptr\n");

  // The second product is 2^31, which wraps to the lower bound.
  EXPECT_EQ(Reconstruct(super_res_post_proc_ref, Plane({2, 1, 2}, {300, 32896}, 2),
                        Flat({2, 1, 2}, 100 << 6), With(kUnitParams, 10, false)),
            (std::vector{788 << 6, 0}));
}

TEST(Reconstruction, NeedsScratchForEveryThreadAskedForAndThenNoHeap) {
  test::Workers workers(1), none(0);
  Call call;
  call.thread = &call.threads;
  // Scratch follows the number of threads asked for, not the one worker in the group: two threads
  // need 2 × 512 bytes.
  call.threads = {workers.group(), 2};
  EXPECT_REFUSED(call.Run(super_res_post_proc), BV_FAILED, "expected at least: 1024, got: 512\n");
  call.lent.size = 1024;
  // With an allocation set to fail, success shows that the lent scratch covered everything.
  standin::Fail(standin::Call::kAllocate);
  EXPECT_EQ(call.Run(super_res_post_proc), BV_OK);

  call.threads.thread_group = none.group();
  EXPECT_REFUSED(call.Run(super_res_post_proc), BV_FAILED,
                 "post_proc_bwe_mt: Failed to execute on thread group\n");
}

TEST(Reconstruction, ReportsARingThatCannotBeHad) {
  test::Workers workers(2);
  Call call;
  call.scratch = nullptr;
  call.thread = workers.info();
  // Smoothing needs earlier rows, kept in a ring of lines; with no scratch lent, the ring comes
  // from the heap and its failure must reach the caller.
  call.values.smoothing = 1;
  standin::Fail(standin::Call::kAllocate, 1);
  EXPECT_REFUSED(call.Run(super_res_post_proc), BV_FAILED, "Unable to create line view\n");
  standin::Fail(standin::Call::kAllocate);
  EXPECT_REFUSED(call.Run(super_res_post_proc_ref), BV_FAILED,
                 "line_view_t: Failed to allocate line buffer of size: 256\n");

  // Three lines of 100 bytes take 3 × 128 = 384. From an address 64 past alignment another 64 are
  // lost, so 448 is just enough and 447 is not.
  uint8_t* const aligned = call.lines.data();
  EXPECT_EQ(line_view_t(100, 3, aligned + 64, 448).buffer, aligned + 128);
  EXPECT_REFUSED(line_view_t(100, 3, aligned + 64, 447).buffer, nullptr,
                 "size: 384, provided scratch of size 447 too small");
}

TEST(Reconstruction, AnswersItsQueries) {
  super_res_post_proc_ctrls_t ctrls;
  super_res_post_proc_ctrls_limits_t limits;
  ASSERT_EQ(super_res_post_proc_get_default_ctrls(&ctrls), BV_OK);
  ASSERT_EQ(super_res_post_proc_ctrls_get_limits(&limits), BV_OK);
  EXPECT_EQ(ctrls, (super_res_post_proc_ctrls_t{1, -1, 1}));
  EXPECT_EQ(limits, (super_res_post_proc_ctrls_limits_t{0, 2, -1, 1}));
  EXPECT_EQ(super_res_post_proc_get_default_ctrls(nullptr), BV_FAILED);
  EXPECT_EQ(super_res_post_proc_ctrls_get_limits(nullptr), BV_FAILED);
  EXPECT_REFUSED(super_res_post_proc_validate_ctrls(nullptr), BV_FAILED, "Received NULL args\n");
  EXPECT_TRUE(super_res_post_proc_query_d2s_factor_supported(0));
  // A line of 100 two-byte samples is 200 bytes, rounded up to 256. Five lines and 128 bytes for
  // alignment make 1408 for a thread, 8448 for six.
  EXPECT_EQ(super_res_post_proc_get_scratch_size(100, 3, 2, 6), (256u * 5 + 128) * 6);
}

}  // namespace
