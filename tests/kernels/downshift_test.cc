/*
 * Checks the right shift of one- and two-byte samples, with an optional narrowing from two bytes
 * to one. Downshift and DownshiftRef wrap the kernel and its twin so that tests can pass a Mode
 * and two planes. Worked values run through the twin alone and the harness then ties the kernel to
 * it, so the two tests together pin the kernel's results. The rest covers refusals, empty rows and
 * the thread settings, which only the kernel takes.
 */
#include "morza/kernels/image_plane_downshift/image_plane_downshift.h"

#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;

// A single thread needs no group, but the kernel refuses a null thread_info_t, so this is what
// tests pass for a plain call.
constexpr thread_info_t kCaller = {nullptr, 1};

struct Mode {
  uint32_t in_bpp, out_bpp, shift;
  // This matters when two bytes become one. The shift comes first; then the high byte of the
  // result is kept by default, or the low byte if this is set.
  bool keep_low_byte = false;
};

int Downshift(const Plane& in, const Plane& out, Mode mode, const thread_info_t* threads) {
  return image_plane_downshift(in.desc(), in.data(), out.desc(), out.data(), mode.shift,
                               mode.keep_low_byte, threads);
}

int DownshiftRef(const Plane& in, const Plane& out, Mode mode) {
  return image_plane_downshift_ref(in.desc(), in.data(), out.desc(), out.data(), mode.shift,
                                   mode.keep_low_byte);
}

TEST(Downshift, GivesHandWorkedValues) {
  // 0xFFC0 >> 3 = 0x1FF8, whose high byte is 0x1F. With the low byte kept, 0x0355 >> 1 = 0x1AA
  // gives 0xAA, so the upper bits are dropped, not saturated. A shift by the full width of a
  // sample is allowed and gives 0.
  const struct {
    Mode mode;
    int in, out;
  } kCases[] = {
      {{2, 1, 0}, 0x8040, 0x80},       {{2, 1, 3}, 0xFFC0, 0x1F},       {{2, 1, 9}, 0xFFFF, 0},
      {{2, 1, 2, true}, 0x0355, 0xD5}, {{2, 1, 1, true}, 0x0355, 0xAA}, {{2, 2, 6}, 0xFFC0, 0x3FF},
      {{2, 2, 16}, 0xFFFF, 0},         {{1, 1, 3}, 0xF0, 0x1E},         {{1, 1, 8}, 0xFF, 0},
  };
  for (const auto& [mode, sample, expected] : kCases) {
    const Plane in({1, 1, mode.in_bpp}, {sample}, mode.in_bpp), out({1, 1, mode.out_bpp});
    ASSERT_EQ(DownshiftRef(in, out, mode), BV_OK);
    EXPECT_EQ(out.Samples(mode.out_bpp), std::vector{expected}) << sample << " >> " << mode.shift;
  }
}

TEST(Downshift, MatchesItsTwin) {
  constexpr Mode kModes[] = {{1, 1, 3},  {1, 1, 8},       {2, 2, 0},      {2, 2, 15},
                             {2, 2, 16}, {2, 1, 0},       {2, 1, 7},      {2, 1, 8},
                             {2, 1, 16}, {2, 1, 0, true}, {2, 1, 9, true}};
  test::KernelHarness harness("DownshiftRow");
  for (const Mode mode : kModes) {
    for (const uint32_t width : {1, 7, 17, 64, 131}) {
      SCOPED_TRACE(mode.shift);
      harness.ExpectSame(
          {{{width, 7, mode.in_bpp}}, {{width, 7, mode.out_bpp}}},
          [&](const test::KernelCall& call) {
            // The harness may pass no threads, which the kernel would refuse, so kCaller takes
            // their place.
            return Downshift(call.in[0], call.out[0], mode, call.threads ? call.threads : &kCaller);
          },
          [&](const test::KernelCall& call) {
            return DownshiftRef(call.in[0], call.out[0], mode);
          });
    }
  }
}

TEST(Downshift, RefusesBadPlanes) {
  struct Call {
    // The output starts as a copy of the input, so a case that changes one of them afterwards
    // creates a mismatch. The default shift of 16 is the largest accepted.
    image_plane_desc_t in = {4, 1, {2, 1}, 8}, out = in;
    // The offsets are kept apart from the descriptors because the planes are made once, outside
    // the cases; an offset of 1 makes a two-byte address odd.
    uint32_t in_offset = 0, out_offset = 0, shift = 16;
  };
  // A width of 1u << 31 at two bytes an element is 2^32 bytes a row, which wraps to 0 in 32 bits
  // and would seem to fit the stride of 8.
  const std::pair<void (*)(Call&), const char*> kCases[] = {
      {[](Call& c) { c.in.width = 3; }, ""},
      {[](Call& c) { c.out.height = 2; }, ""},
      {[](Call& c) { c.out.bpp.denom = 2; }, ""},
      {[](Call& c) { c.in.bpp.num = 1; }, "ValidateExecParams: Output plane needs to have less"},
      {[](Call& c) { c.in.bpp.num = 3; }, "more than 2 bytes per pixel"},
      {[](Call& c) { c.out.bpp.num = 0; }, "0 or negative number of bytes"},
      {[](Call& c) { c.out.stride = 6; }, "larger than the stride"},
      {[](Call& c) { c.in.width = c.out.width = 1u << 31; }, "larger than the stride"},
      {[](Call& c) { c.shift = 17; }, "Too many bits"},
      {[](Call& c) { c.in_offset = 1; }, "Input plane address not aligned"},
      {[](Call& c) { c.in.stride = 9; }, "Input stride not aligned"},
      {[](Call& c) { c.out_offset = 1; }, "Output plane address not aligned"},
      {[](Call& c) { c.out.stride = 9; }, "Output stride not aligned"},
  };
  const Plane from({16, 1}), to({16, 1});
  for (const auto& [spoil, message] : kCases) {
    Call c;
    spoil(c);
    const uint8_t* in = from.data() + c.in_offset;
    uint8_t* out = to.data() + c.out_offset;
    EXPECT_REFUSED(image_plane_downshift(&c.in, in, &c.out, out, c.shift, false, &kCaller),
                   BV_FAILED, message);
    EXPECT_REFUSED(image_plane_downshift_ref(&c.in, in, &c.out, out, c.shift, false), BV_FAILED,
                   message);
  }
}

TEST(Downshift, ReturnsAtOnceFromRowsWithoutBytes) {
  const image_plane_desc_t empty = {0, UINT32_MAX, {1, 1}, 0};
  uint8_t in = 0, out = 0;
  EXPECT_AT_ONCE(image_plane_downshift(&empty, &in, &empty, &out, 0, false, &kCaller), BV_OK);
  EXPECT_AT_ONCE(image_plane_downshift_ref(&empty, &in, &empty, &out, 0, false), BV_OK);
}

TEST(Downshift, NeedsAWorkerForEachBand) {
  test::Workers workers(2);
  const Plane in({1, 3}, {2, 4, 6}), out({1, 3}, {0, 0, 0});
  // The plane has three rows, so three threads mean three bands, one more than the two workers can
  // take.
  const thread_info_t none = {workers.group(), 0}, no_group = {nullptr, 2},
                      too_many = {workers.group(), 3}, more_than_rows = {nullptr, UINT32_MAX};
  for (const thread_info_t* threads :
       std::vector<const thread_info_t*>{nullptr, &none, &no_group, &too_many}) {
    EXPECT_REFUSED(Downshift(in, out, {1, 1, 1}, threads), BV_FAILED,
                   "ImagePlaneDownshiftMultithread: Failed to execute on thread group: 1\n");
  }
  // The refused calls must leave the output untouched.
  EXPECT_EQ(out.Samples(), (std::vector{0, 0, 0}));

  // With more threads than rows the call succeeds even without a group, whereas two threads
  // without one were refused above.
  EXPECT_EQ(Downshift(in, out, {1, 1, 1}, &more_than_rows), BV_OK);
  EXPECT_EQ(out.Samples(), (std::vector{1, 2, 3}));
}

}  // namespace
