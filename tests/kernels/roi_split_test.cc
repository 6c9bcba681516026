/*
 * Tests a split that copies one frame inside a rectangle and another outside it, with a coloured
 * border along the rectangle's edge. SourceOf decides for a luma position which of the three
 * applies, and Frames::Model paints the expected output from that. Random rectangles compare the
 * kernel with this model over whole buffers, while short text rows show the border geometry by
 * eye. The last test makes one thing invalid at a time and checks that the output is unchanged.
 */
#include <random>

#include "morza/kernels/image_roi_split/image_roi_split.h"
#include "tests/support/fixtures.h"

namespace {

using test::Frame;

constexpr uint32_t kWidth = 24, kHeight = 20;
// The top byte has no part in the expected output.
constexpr uint32_t kColor = 0xEE804010;  // Y 0x10, U 0x40, V 0x80.

enum class Source { kOutside, kInside, kBorder };

// Edges move outwards to even positions, since a chroma sample covers two columns and two rows: 3
// to 7 becomes 2 to 8. A region that is empty after this has no border either.
Source SourceOf(const roi_split_params_t& params, int64_t x, int64_t y) {
  const int64_t x0 = params.tl_x / 2 * 2, x1 = (params.br_x + 1) / 2 * 2;
  const int64_t y0 = params.tl_y / 2 * 2, y1 = (params.br_y + 1) / 2 * 2;
  if (x0 >= x1 || y0 >= y1) return Source::kOutside;

  // t is the border width rounded up to even, and d is the part of it outside the region, half of
  // t rounded down to even. A width of 6 gives t = 6 and d = 2, so 4 pixels lie inside; a width of
  // 2 gives d = 0. The 64-bit sum keeps UINT32_MAX + 1 from wrapping to zero.
  const int64_t t = (params.border_width + int64_t{1}) / 2 * 2, d = t / 4 * 2;
  // low and high are the outer edges of the border along one axis. A bar is drawn only if it lies
  // strictly within the frame; one that touches or crosses the frame's edge is dropped whole, not
  // clipped.
  const auto on_bar = [&](int64_t at, int64_t low, int64_t high, int64_t size) {
    return (low > 0 && low + t < size && at < low + t) ||
           (high < size && high > t && at >= high - t);
  };
  const auto in_region = [&](int64_t margin) {
    return x >= x0 - margin && x < x1 + margin && y >= y0 - margin && y < y1 + margin;
  };
  // Has to come before the plain region test, because bars cover pixels on both sides of the
  // region's edge.
  if (in_region(d) && (on_bar(x, x0 - d, x1 + d, kWidth) || on_bar(y, y0 - d, y1 + d, kHeight))) {
    return Source::kBorder;
  }
  return in_region(0) ? Source::kInside : Source::kOutside;
}

// Three random frames, each with a stride of its own.
struct Frames {
  Frames(image_fmt_t inside_fmt, image_fmt_t outside_fmt, image_fmt_t out_fmt)
      : inside(inside_fmt, kWidth, kHeight, 1),
        outside(outside_fmt, kWidth, kHeight, 128),
        out(out_fmt, kWidth, kHeight, 13, 8) {
    // The seeds are fixed, so two Frames of the same formats start out with equal bytes, the
    // output included. Comparing whole output buffers then also exposes writes to padding or to a
    // plane that should be left alone.
    uint32_t seed = 0;
    for (const Frame* frame : {&inside, &outside, &out})
      test::FillRandom(frame->buffer().bytes(), ++seed);
  }

  int Split(const roi_split_params_t& params) {
    return image_roi_split(inside.image(), outside.image(), &params, out.image());
  }
  // The whole buffer, padding included.
  std::vector<uint8_t> Output() const {
    return {out.buffer().bytes().begin(), out.buffer().bytes().end()};
  }

  void Model(const roi_split_params_t& params, uint32_t num_planes) const {
    const bool v_first = out.image()->fmt_desc.fmt == IMAGE_FMT_NV21;
    for (uint32_t plane = 0; plane < num_planes; ++plane) {
      for (uint32_t y = 0; y < kHeight >> plane; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
          // Rows of the chroma plane are asked about at their luma row, y * 2. Edges are even, so
          // both bytes of a chroma pair get the same source.
          const Source source = SourceOf(params, x, y << plane);
          // In NV12 the even bytes of a chroma row are U and the odd ones V; NV21 swaps them.
          const uint8_t color = plane == 0 ? 0x10 : (x % 2 == 1) != v_first ? 0x80 : 0x40;
          const Frame& input = source == Source::kInside ? inside : outside;
          out.Row(plane, y)[x] = source == Source::kBorder ? color : input.Row(plane, y)[x];
        }
      }
    }
  }

  Frame inside, outside, out;
};

TEST(RoiSplit, MatchesItsModel) {
  // Where one format has luma only, a single plane is expected to change. The third entry has an
  // NV12 output whose chroma must keep its random bytes, and the last mixes NV12 with NV21, which
  // is allowed as no chroma is written.
  constexpr struct {
    image_fmt_t inside, outside, out;
    uint32_t num_planes;
  } kFormats[] = {
      {IMAGE_FMT_NV12, IMAGE_FMT_NV12, IMAGE_FMT_NV12, 2},
      {IMAGE_FMT_NV21, IMAGE_FMT_NV21, IMAGE_FMT_NV21, 2},
      {IMAGE_FMT_NV21_Y, IMAGE_FMT_NV21, IMAGE_FMT_NV12, 1},
      {IMAGE_FMT_NV12, IMAGE_FMT_NV21, IMAGE_FMT_NV12_Y, 1},
  };
  constexpr uint32_t kBorders[] = {0, 1, 2, 3, 6, 7, 10, 18, 40, 0x80000000, UINT32_MAX};
  std::mt19937 random;
  const auto up_to = [&](uint32_t most) -> uint32_t { return random() % (most + 1); };
  for (const auto& formats : kFormats) {
    for (int i = 0; i < 200; ++i) {
      // The top left stays in the first half of the frame while the bottom right may fall
      // anywhere, so some regions come out empty or reversed.
      const roi_split_params_t params = {up_to(kWidth / 2),
                                         up_to(kHeight / 2),
                                         up_to(kWidth),
                                         up_to(kHeight),
                                         kBorders[i % std::size(kBorders)],
                                         kColor};
      Frames actual(formats.inside, formats.outside, formats.out);
      const Frames expected(formats.inside, formats.outside, formats.out);
      ASSERT_EQ(actual.Split(params), BV_OK);
      expected.Model(params, formats.num_planes);
      ASSERT_EQ(actual.Output(), expected.Output())
          << params.tl_x << "," << params.tl_y << " to " << params.br_x << "," << params.br_y
          << ", border " << params.border_width;
    }
  }
}

TEST(RoiSplit, TheBorderStraddlesTheRegionAndDropsBarsAtTheEdge) {
  // The region spans the full height, so the top and bottom bars are dropped and the row shows the
  // side bars alone.
  const auto middle_row = [](uint32_t tl_x, uint32_t br_x, uint32_t border_width) {
    Frames frames(IMAGE_FMT_NV12_Y, IMAGE_FMT_NV12_Y, IMAGE_FMT_NV12_Y);
    image_mem_fill(frames.inside.image(), 'o');
    image_mem_fill(frames.outside.image(), '.');
    EXPECT_EQ(frames.Split({tl_x, 0, br_x, kHeight, border_width, '#'}), BV_OK);
    const uint8_t* row = frames.out.Row(0, kHeight / 2);
    return std::string(row, row + kWidth);
  };
  EXPECT_EQ(middle_row(3, 7, 0), "..oooooo................");
  EXPECT_EQ(middle_row(6, 18, 2), "......##oooooooo##......");
  EXPECT_EQ(middle_row(6, 18, 3), "....####oooooooo####....");
  // With t = 6 and d = 2 the outer edges are 4 and 20, so the bars cover columns 4 to 9 and 14 to
  // 19.
  EXPECT_EQ(middle_row(6, 18, 6), "....######oooo######....");
  // The region widens to 2 to 24 and d is 2, which puts the outer edges at 0 and 26. Neither lies
  // within the frame, so both bars go and the region is copied in full.
  EXPECT_EQ(middle_row(2, 23, 4), "..oooooooooooooooooooooo");
  EXPECT_EQ(middle_row(0, 2, 4), "oo......................");
  EXPECT_EQ(middle_row(8, 8, 4), "........................");
}

TEST(RoiSplit, RefusesBeforeWriting) {
  using Params = roi_split_params_t;
  // The case that resets the parameters shows that mismatched chroma formats are refused even when
  // the region is empty.
  constexpr struct {
    void (*spoil)(Frames&, Params&);
    const char* message;
  } kCases[] = {
      {[](Frames& f, Params&) { f.inside.image()->fmt_desc.fmt = IMAGE_FMT_NV12_UV; },
       "image_roi_split: Invalid input in ROI image format 3\n"},
      {[](Frames& f, Params&) { f.outside.image()->fmt_desc.fmt = IMAGE_FMT_P010; },
       "Invalid input out of ROI image format 17\n"},
      {[](Frames& f, Params&) { f.out.image()->fmt_desc.fmt = IMAGE_FMT_NV12_MOSA; },
       "Invalid output image format 7\n"},
      {[](Frames& f, Params&) { f.inside.image()->fmt_desc.width = 22; },
       "Image input in ROI 22x20 and output 24x20 mismatch\n"},
      {[](Frames& f, Params&) { f.outside.image()->fmt_desc.height = 18; },
       "Image input in ROI 24x18 and output 24x20 mismatch\n"},
      {[](Frames&, Params& p) { ++p.br_x; }, "br_x 25 is larger than width 24\n"},
      {[](Frames&, Params& p) { ++p.br_y; }, "br_y 21 is larger than height 20\n"},
      {[](Frames& f, Params& p) { f.inside.image()->fmt_desc.fmt = IMAGE_FMT_NV21, p = {}; },
       "formats must match when processingthe Chroma plane\n"},
      {[](Frames& f, Params&) { f.inside.image()->buf_desc->ptr = nullptr; }, "Null args\n"},
      {[](Frames& f, Params&) { f.outside.image()->buf_desc->ptr = nullptr; }, "Null args\n"},
      {[](Frames& f, Params&) { f.out.image()->buf_desc->ptr = nullptr; }, "Null args\n"},
  };
  for (const auto& [spoil, message] : kCases) {
    Frames frames(IMAGE_FMT_NV12, IMAGE_FMT_NV12, IMAGE_FMT_NV12);
    // Read from the buffer itself, not through the image, so the comparison still works after a
    // case has cleared the image's pointer.
    const std::vector<uint8_t> before = frames.Output();
    Params params = {0, 0, kWidth, kHeight};
    spoil(frames, params);
    EXPECT_REFUSED(frames.Split(params), BV_FAILED, message);
    EXPECT_EQ(frames.Output(), before) << message;
  }
  EXPECT_REFUSED(image_roi_split(nullptr, nullptr, nullptr, nullptr), BV_FAILED, "Null args\n");
}

}  // namespace
