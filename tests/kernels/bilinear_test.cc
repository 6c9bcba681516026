/*
 * Holds the bilinear upscale's vector path and its twin against the plain model, for one output
 * and for two. Single and Dual wrap an entry as a kernel that the harness can call with planes of
 * its own making, and a Side describes those planes to the harness, the kernel and the model
 * alike. The later tests start from a valid Call and spoil it, to check what is refused, with
 * which message, and that the target stays as it was. They also cover empty planes and failures of
 * allocation and of the thread group.
 */
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "tests/kernels/bilinear_model.h"
#include "tests/support/kernel_harness.h"

namespace {

using test::KernelCall;
using test::Plane;
using test::PlaneShape;

constexpr auto kUpscale = image_plane_upscale_bilinear;
constexpr auto kTwin = image_plane_upscale_bilinear_ref;
constexpr auto kDual = image_plane_upscale_bilinear_dual;
constexpr auto kDualTwin = image_plane_upscale_bilinear_dual_ref;

struct Mode {
  uint32_t bitwidth;
  uint32_t num;
  uint32_t den;
};

// There is no 10-bit 3/2 here, as the entries refuse it.
constexpr Mode kModes[] = {{8, 2, 1}, {8, 3, 1}, {8, 3, 2}, {10, 2, 1}, {10, 3, 1}};

// One side of an upscale.
struct Side {
  uint32_t width;
  uint32_t height;
  uint32_t bitwidth = 8;
  uint32_t components = 1;
  uint32_t planes = 1;

  Side Scaled(Mode mode, uint32_t out_planes) const {
    // The division truncates, so callers that need an exact 3/2 start from even sides.
    return {width * mode.num / mode.den, height * mode.num / mode.den, bitwidth, components,
            out_planes};
  }
  uint32_t SampleBytes() const { return bitwidth == 8 ? 1 : 2; }
  // The last value is the bytes per pixel within one plane: two 10-bit components take 4 in a
  // single plane and 2 in each of two.
  PlaneShape Shape() const { return {width, height, SampleBytes() * components / planes}; }
  std::vector<PlaneShape> Shapes() const { return {planes, Shape()}; }
  upscale_pix_layout_t Layout(const Plane* first) const {
    return {
        {first[0].data(), planes == 2 ? first[1].data() : nullptr}, planes, bitwidth, components};
  }
};

// The scratch is exactly as large as asked for, and as far from aligned as it can be.
class Scratch {
 public:
  Scratch(const Side& in, Mode mode, const thread_info_t* threads)
      : size_(image_plane_upscale_bilinear_get_scratch_size(in.width, in.height, mode.num, mode.den,
                                                            mode.num, mode.den, in.components,
                                                            threads ? threads->num_threads : 1)),
        block_({size_ + 1, 1}),
        info_{block_.data() + 1, size_} {}

  const scratch_info_t* info() const { return &info_; }

 private:
  // The order of these members matters: the block is made from the size, and info points into the
  // block.
  uint32_t size_;
  Plane block_;
  scratch_info_t info_;
};

test::Kernel Single(decltype(kUpscale) upscale, Side in, Side out, Mode mode) {
  // Captures by value, since the kernel is called after this function has returned. The scratch is
  // made per call because its size depends on the call's number of threads.
  return [=](const KernelCall& call) {
    const auto in_layout = in.Layout(&call.in[0]), out_layout = out.Layout(&call.out[0]);
    const Scratch scratch(in, mode, call.threads);
    return upscale(call.in[0].desc(), &in_layout, call.out[0].desc(), &out_layout, scratch.info(),
                   call.threads);
  };
}

// Takes its working memory from the heap.
test::Kernel Dual(decltype(kDual) upscale, Side in, Side a, Side b) {
  return [=](const KernelCall& call) {
    // The planes of a come first in call.out, then those of b: when a has two planes, b starts at
    // index 2.
    const Plane& first_of_b = call.out[a.planes];
    const auto in_layout = in.Layout(&call.in[0]);
    const auto a_layout = a.Layout(&call.out[0]), b_layout = b.Layout(&first_of_b);
    return upscale(call.in[0].desc(), &in_layout, call.out[0].desc(), &a_layout, first_of_b.desc(),
                   &b_layout, nullptr, call.threads);
  };
}

// The model of an upscale into the output whose first plane is `first`.
void Model(const KernelCall& call, Side in, Side out, Mode mode, size_t first = 0) {
  const auto in_layout = in.Layout(&call.in[0]), out_layout = out.Layout(&call.out[first]);
  test::BilinearModel({*call.in[0].desc(), in_layout}, {*call.out[first].desc(), out_layout},
                      mode.num, mode.den);
}

TEST(Bilinear, TwinGivesHandWorkedValues) {
  const auto expect = [](Side in, Mode mode, std::initializer_list<int> samples,
                         const std::vector<int>& expected) {
    const Side out = in.Scaled(mode, 1);
    const Plane source(in.Shape(), samples, in.SampleBytes()), target(out.Shape());
    const auto in_layout = in.Layout(&source), out_layout = out.Layout(&target);
    EXPECT_EQ(kTwin(source.desc(), &in_layout, target.desc(), &out_layout, nullptr, nullptr),
              BV_OK);
    EXPECT_EQ(target.Samples(in.SampleBytes()), expected);
  };
  // Column 1 lies midway: (10 + 21) × 2 ÷ 4 = 15.5, truncated to 15. Column 3 has no right
  // neighbour and takes 21 twice, and the second row repeats the first for the same reason.
  expect({2, 1}, {8, 2, 1}, {10, 21}, {10, 15, 21, 21, 10, 15, 21, 21});
  // A third of the way down, 255 × 3 × 114 ÷ 1024 = 85.2 gives 85, and two thirds give 170. From
  // output row 3 on there is no input row below, so 255 stays.
  expect({1, 2}, {8, 3, 1}, {0, 255},
         {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255, 255, 255, 255, 255, 255, 255});
  // An output step is 2/3 of an input pixel. Column 1 lies 2/3 of the way from 0 to 90, hence 60;
  // column 2 lies at 4/3, past the last input column, and takes 90.
  expect({2, 2}, {8, 3, 2}, {0, 90, 90, 180}, {0, 60, 90, 60, 120, 150, 90, 150, 180});
  expect({2, 1, 8, 2}, {8, 2, 1}, {10, 200, 20, 100},
         {10, 200, 15, 150, 20, 100, 20, 100, 10, 200, 15, 150, 20, 100, 20, 100});

  // The low six bits are ignored, and by 3 flat values gain 1 from 512 up to the clip.
  expect({1, 1, 10}, {10, 2, 1}, {600 * 64 + 63}, std::vector(4, 600 * 64));
  // Nine weights of 114 over 1024 make 1026 ÷ 1024: 511 comes to 511.99 and stays, 512 becomes
  // 513, and 1023 would become 1024 without the clip.
  for (const auto& [value, result] : {std::pair{511, 511}, {512, 513}, {1023, 1023}}) {
    expect({1, 1, 10}, {10, 3, 1}, {value * 64 + 63}, std::vector(9, result * 64));
  }
}

TEST(Bilinear, VectorPathMatchesTwinAndModel) {
  constexpr struct {
    uint32_t components, in_planes, out_planes;
  } kLayouts[] = {{1, 1, 1}, {2, 1, 1}, {2, 2, 2}, {2, 1, 2}, {2, 2, 1}};
  constexpr struct {
    uint32_t width, height;
  } kSizes[] = {{1, 1}, {7, 10}, {33, 5}, {64, 2}, {127, 1}, {128, 3}, {259, 2}};

  test::KernelHarness harness("SelectForTarget");
  for (const Mode mode : kModes) {
    for (const auto& layout : kLayouts) {
      for (const auto& size : kSizes) {
        // By 3/2, odd sides are rounded up, 7 to 8 and 259 to 260, because the vector path refuses
        // heights without an exact factor. By 2 and 3 they stay odd.
        const Side in = {static_cast<uint32_t>(bv::RoundUp(size.width, mode.den)),
                         static_cast<uint32_t>(bv::RoundUp(size.height, mode.den)), mode.bitwidth,
                         layout.components, layout.in_planes};
        const Side out = in.Scaled(mode, layout.out_planes);
        harness.ExpectSame({in.Shapes(), out.Shapes(), /*aligned_only=*/true},
                           Single(kUpscale, in, out, mode), Single(kTwin, in, out, mode),
                           [=](const KernelCall& call) {
                             Model(call, in, out, mode);
                             return BV_OK;
                           });
      }
    }
  }
}

TEST(Bilinear, DualMatchesTwinAndModel) {
  // The one 10-bit case gives its outputs different factors; DriverReportsFailures has the vector
  // path refuse 10 bits when both outputs are by 2.
  constexpr struct {
    uint32_t components;
    Mode a;
    uint32_t a_planes;
    Mode b;
    uint32_t b_planes;
  } kCases[] = {
      {1, {8, 2, 1}, 1, {8, 2, 1}, 1},   {2, {8, 2, 1}, 2, {8, 2, 1}, 1},
      {2, {8, 3, 1}, 1, {8, 3, 1}, 2},   {2, {8, 3, 2}, 2, {8, 3, 2}, 2},
      {2, {8, 3, 2}, 1, {8, 3, 2}, 1},   {2, {8, 2, 1}, 2, {8, 3, 2}, 1},
      {2, {10, 3, 1}, 1, {10, 2, 1}, 2},
  };
  test::KernelHarness harness("SelectForTarget");
  for (const auto& c : kCases) {
    // Both widths are even, like the height of 10, so that 3/2 comes out exact: 70 × 10 becomes
    // 105 × 15.
    for (const uint32_t width : {2, 70}) {
      const Side in = {width, 10, c.a.bitwidth, c.components};
      const Side a = in.Scaled(c.a, c.a_planes), b = in.Scaled(c.b, c.b_planes);
      std::vector<PlaneShape> outputs = a.Shapes();
      // Appends the planes of b after those of a, the order in which Dual and the model look for
      // them.
      outputs.resize(a.planes + b.planes, b.Shape());
      harness.ExpectSame({in.Shapes(), outputs, /*aligned_only=*/true}, Dual(kDual, in, a, b),
                         Dual(kDualTwin, in, a, b), [&](const KernelCall& call) {
                           Model(call, in, a, c.a);
                           Model(call, in, b, c.b, a.planes);
                           return BV_OK;
                         });
    }
  }
}

TEST(Bilinear, AnswersQueries) {
  EXPECT_EQ(image_plane_upscale_bilinear_get_max_components_per_pix(), 2);
  EXPECT_EQ(image_plane_upscale_bilinear_get_scratch_size(1920, 0, 3, 1, 3, 1, 2, 4), 184832);
  EXPECT_EQ(image_plane_upscale_bilinear_get_scratch_size(130, 0, 3, 2, 0, 0, 1, 1), 2432);
  // A denominator of 0 is answered with 128, where the same width by 3/2 takes 2432.
  EXPECT_EQ(image_plane_upscale_bilinear_get_scratch_size(130, 0, 3, 0, 0, 0, 1, 1), 128);

  const auto supported = image_plane_upscale_bilinear_query_in_out_res_supported;
  EXPECT_EQ(supported(64, 36, 128, 72), 1);
  EXPECT_EQ(supported(64, 36, 192, 108), 1);
  // An odd side may be scaled by 3/2 with truncation: 5 × 3 ÷ 2 = 7.
  EXPECT_EQ(supported(5, 5, 7, 7), 1);
  EXPECT_EQ(supported(64, 36, 64, 36), 0);
  EXPECT_EQ(supported(64, 36, 128, 108), 0);
  // Twice 0x80000001 wraps to 2 in 32 bits, so a 32-bit product would take this pair for a factor
  // of 2.
  EXPECT_EQ(supported(0x80000001, 1, 2, 2), 0);
}

// A valid call, for tests to spoil: 6 × 4 interleaved pixels by 2 into two planes.
struct Call {
  // Four bytes per pixel leave room for two 10-bit components, and the target below has room for a
  // factor of 3.
  Plane source{{6, 4, 4}};
  Plane target{{18, 12, 4}};
  image_plane_desc_t in = {6, 4, {2, 1}, 128};
  image_plane_desc_t out = {12, 8, {1, 1}, 128};
  upscale_pix_layout_t in_layout = {{source.data()}, 1, 8, 2};
  // Both planes lie in the same memory. The tests look at the status and at whether target
  // changed, not at the values written.
  upscale_pix_layout_t out_layout = {{target.data(), target.data()}, 2, 8, 2};
  Plane memory{{2176, 1}};
  // Exactly what this call needs, so one byte less is refused.
  scratch_info_t scratch = {memory.data(), 2176};
  thread_info_t threads = {};
  // Points at the members above, so a test can either spoil a struct or replace a pointer. A copy
  // of a Call would still refer to the original.
  upscale_params_t args = {&in, &in_layout, &out, &out_layout, &scratch, nullptr};

  // Strides and memory stay as they are, so sizes that outgrow the planes are for calls that are
  // refused or have no bytes to touch.
  void Resize(uint32_t in_width, uint32_t in_height, uint32_t out_width, uint32_t out_height) {
    in = {in_width, in_height, in.bpp, in.stride};
    out = {out_width, out_height, out.bpp, out.stride};
  }
  void UseTenBits() {
    in_layout.bitwidth = out_layout.bitwidth = 10;
    in.bpp.num = 4;
    out.bpp.num = 2;
  }
  void UseThreads(thread_info_t info) { args.threads = &(threads = info); }

  int Run(decltype(kUpscale) upscale) const {
    return upscale(args.in_desc, args.in_layout, args.out_desc, args.out_layout, args.scratch,
                   args.threads);
  }
  // Passes the one output twice, so a fault in it is a fault in both.
  int Run(decltype(kDual) upscale) const {
    return upscale(args.in_desc, args.in_layout, args.out_desc, args.out_layout, args.out_desc,
                   args.out_layout, args.scratch, args.threads);
  }
  bool Untouched() const { return target.Samples() == Plane({18, 12, 4}).Samples(); }
};

const struct {
  const char* message;
  void (*spoil)(Call& c);
} kRefusals[] = {
    {"check_bilinear_upscale_params: Received NULL args",
     [](Call& c) { c.args.out_layout = nullptr; }},
    {"check_pix_layout_valid: Invalid components per pixels",
     [](Call& c) { c.in_layout.components_per_pix = 1; }},
    {"bitwidth value must match", [](Call& c) { c.in_layout.bitwidth = 9; }},
    {"Invalid bitwidth value: 9",
     [](Call& c) { c.in_layout.bitwidth = c.out_layout.bitwidth = 9; }},
    {"check_valid_components_per_pix: Unsupported components per pixel: 3",
     [](Call& c) { c.in_layout.components_per_pix = c.out_layout.components_per_pix = 3; }},
    {"check_valid_num_planes: Unsupported number of planes: 0",
     [](Call& c) { c.in_layout.num_planes = 0; }},
    {"check_valid_plane_layout: Received NULL plane ptr in index 1",
     [](Call& c) {
       // The first plane is off its alignment as well, and still the null in the second has to be
       // the fault reported.
       c.out_layout = {{c.target.data() + 1}, 2, 8, 2};
     }},
    {"Received unaligned plane ptr", [](Call& c) { c.out_layout.planes[1] += 64; }},
    {"check_valid_plane_desc: Received NULL args", [](Call& c) { c.args.in_desc = nullptr; }},
    {"denom must be 1 but got 2", [](Call& c) { c.out.bpp.denom = 2; }},
    {"Invalid bpp 2147483649,", [](Call& c) { c.out.bpp.num = 0x80000001; }},
    {"Received unaligned stride 64", [](Call& c) { c.in.stride = 64; }},
    {"check_in_out_desc_supported: Invalid in/out resolution pair 6x4 to 12x12",
     [](Call& c) { c.out.height = 12; }},
    {"", [](Call& c) { c.Resize(5, 4, 7, 6); }},
    {"Invalid in resolution 6x5.", [](Call& c) { c.Resize(6, 5, 9, 7); }},
    {"1.5x scaling is not supported", [](Call& c) { c.UseTenBits(), c.Resize(6, 4, 9, 6); }},
    {"num_threads must be at least 1", [](Call& c) { c.UseThreads({}); }},
    {"check_scratch_info_valid: Received NULL scratch", [](Call& c) { c.scratch.ptr = nullptr; }},
    {"expected at least: 2176, got: 2175", [](Call& c) { --c.scratch.size; }},
    // The size that this needs is 0 in 32 bits.
    {"Incorrect scratch size",
     [](Call& c) {
       // Static, because the Call keeps its address after this function has returned.
       static bv_thread_group_impl_t group = {};
       c.UseThreads({&group, 1 << 25});
     }},
};

TEST(Bilinear, EveryEntryRefusesBadArguments) {
  for (const auto& refusal : kRefusals) {
    SCOPED_TRACE(refusal.message);
    // A new call per row keeps the faults from adding up.
    Call call;
    refusal.spoil(call);
    const auto expect_refused = [&](auto upscale) {
      test::LogCapture log;
      EXPECT_EQ(call.Run(upscale), BV_FAILED);
      // An empty message stands for a refusal that logs nothing.
      EXPECT_TRUE(*refusal.message ? log.Printed(refusal.message) : log.Take().empty());
    };
    expect_refused(kUpscale), expect_refused(kTwin);
    expect_refused(kDual), expect_refused(kDualTwin);
    EXPECT_TRUE(call.Untouched());
  }
}

TEST(Bilinear, DualChecksBothOutputsBeforeWriting) {
  Call call;
  const upscale_pix_layout_t no_plane = {{}, 1, 8, 2};
  const auto run = [&](decltype(kDual) upscale, const auto& a, const auto& b) {
    return upscale(&call.in, &call.in_layout, &call.out, &a, &call.out, &b, nullptr, nullptr);
  };
  // The first output is valid, so an entry that checked the second one too late would have written
  // by then.
  EXPECT_REFUSED(run(kDual, call.out_layout, no_plane), BV_FAILED, "NULL plane ptr");
  EXPECT_REFUSED(run(kDualTwin, call.out_layout, no_plane), BV_FAILED, "NULL plane ptr");
  EXPECT_TRUE(call.Untouched());

  // The vector path starts with the output that has more planes.
  call.out.stride = 64;
  EXPECT_REFUSED(run(kDual, no_plane, call.out_layout), BV_FAILED, "unaligned stride");
  // The twin keeps the given order and so meets the missing plane of the first output.
  EXPECT_REFUSED(run(kDualTwin, no_plane, call.out_layout), BV_FAILED, "NULL plane ptr");
}

TEST(Bilinear, DriverReportsFailures) {
  Call call;
  call.args.scratch = nullptr;
  // Without lent scratch the vector path has to allocate, and that allocation is made to fail.
  standin::Fail(standin::Call::kAllocate);
  EXPECT_REFUSED(call.Run(kUpscale), BV_FAILED,
                 "upscale_bilinear_bwe_range: Unable to allocate scratch");

  call.UseTenBits();
  // The refusal of 10 bits has to come before any memory is asked for, so the count must not move.
  const uint32_t allocations = standin::CallCount(standin::Call::kAllocate);
  EXPECT_REFUSED(call.Run(kDual), BV_FAILED, "Dual upscale is not supported in 10 bit mode");
  EXPECT_EQ(standin::CallCount(standin::Call::kAllocate), allocations);

  bv_thread_group_impl_t no_workers = {};
  call.UseThreads({&no_workers, 2});
  EXPECT_REFUSED(call.Run(kUpscale), BV_FAILED,
                 "upscale_bilinear_bwe_mt: Failed to execute on thread group");
  EXPECT_TRUE(call.Untouched());
  // Comes after the check of target, since this call succeeds. The twin takes 10 bits and manages
  // without scratch or a working group.
  EXPECT_EQ(call.Run(kDualTwin), BV_OK);
}

TEST(Bilinear, LentScratchSparesTheHeap) {
  Call call;
  // An allocation attempted after this would show up as a failed call, so a count of 0 means that
  // none was tried.
  standin::Fail(standin::Call::kAllocate);
  EXPECT_EQ(call.Run(kDual), BV_OK);
  EXPECT_EQ(standin::FailedCalls(), 0);
}

TEST(Bilinear, ReturnsAtOnceFromRowsWithoutBytes) {
  Call call;
  // Stepping through 4294967294 output rows one by one would take far too long, so a width of 0
  // has to end the call by itself.
  call.Resize(0, INT32_MAX, 0, 2u * INT32_MAX);
  for (const auto upscale : {kUpscale, kTwin}) EXPECT_AT_ONCE(call.Run(upscale), BV_OK);
}

TEST(Bilinear, EmptyPlanesWriteNothing) {
  Call call;
  call.Resize(6, 0, 12, 0);
  EXPECT_EQ(call.Run(kUpscale), BV_OK);
  call.Resize(0, 4, 0, 12);
  // With a single thread and a width of 0, 255 bytes are accepted; three threads are refused with
  // as many below.
  call.scratch.size = 255;
  EXPECT_EQ(call.Run(kUpscale), BV_OK);

  // Only the vector path minds heights without an exact factor, and the bands' scratch.
  call.Resize(0, 5, 0, 7);
  // 5 to 7 is 3/2 truncated, which the resolution query accepts and this entry does not.
  EXPECT_EQ(call.Run(kUpscale), BV_FAILED);
  EXPECT_EQ(call.Run(kTwin), BV_OK);
  test::Workers workers(2);
  call.UseThreads({workers.group(), 3});
  call.Resize(0, 4, 0, 8);
  EXPECT_REFUSED(call.Run(kUpscale), BV_FAILED, "Provided scratch too small");
  // One byte more is enough for the bands of three threads at this width.
  call.scratch.size = 256;
  EXPECT_EQ(call.Run(kUpscale), BV_OK);
  EXPECT_TRUE(call.Untouched());
}

}  // namespace
