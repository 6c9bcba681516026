// Formats, limits, and what happens to the pixels.
#include <algorithm>
#include <array>
#include <cstring>

#include "morza/image/mosa_layout.h"
#include "tests/mosadma/dma_fixtures.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The casts let a test pass numbers that have no enumerator, such as -1 or 299.
FmtDesc PairOf(int linear, int mosa) {
  return {static_cast<image_fmt_t>(linear), static_cast<image_fmt_t>(mosa)};
}

// Sorted by linear and then by MOSA number, the order in which the nested loops below find them. A
// new pair must keep that order, as the vectors are compared element by element.
const std::vector<std::pair<int, int>> kPairs = {{1, 7},   {1, 20},  {1, 22},  {2, 8},
                                                 {2, 21},  {2, 23},  {4, 9},   {5, 10},
                                                 {17, 20}, {17, 22}, {18, 21}, {18, 23}};

// Leaves stride and scanlines to the caller, for layouts that the Frame fixture would not choose.
image_fmt_desc_t Nv12(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines) {
  image_fmt_desc_t desc = {};
  EXPECT_EQ(image_fmt_get_desc_(IMAGE_FMT_NV12, width, height, stride, scanlines,
                                IMAGE_LAST_PLANE_TIGHT, &desc),
            BV_OK);
  return desc;
}

TEST(DmaFormats, SupportsTwelvePairsAndNoAliasOfThem) {
  std::vector<std::pair<int, int>> supported;
  // Going past 255 catches a lookup that cuts the number to eight bits, where 257 would pass as 1.
  for (int linear = -1; linear < 300; ++linear) {
    for (int mosa = -1; mosa < 300; ++mosa) {
      if (MosadmaApp::FmtDescSupported(PairOf(linear, mosa))) supported.emplace_back(linear, mosa);
    }
  }
  EXPECT_EQ(supported, kPairs);
  // Both numbers occur in kPairs, but not together.
  EXPECT_REFUSED(MosadmaApp::GetImageLimits(PairOf(1, 9), true).first, kFailed,
                 "GetImageLimitsImpl: Unsupported format\n");
}

TEST(DmaFormats, LimitsFollowTheTileAndTheSampleSize) {
  const struct {
    FmtDesc pair;
    bool unaligned;
    // In the order of the array below. When unaligned sizes are allowed, the buffer must hold
    // whole tiles instead: the stride is aligned to the smallest width times the bytes of a linear
    // sample, such as 48 x 2 = 96 for kZr10, and the scanlines to half the smallest height.
    // Otherwise the picture itself carries the strict alignment, such as 32 x 8 for kNv12, and the
    // buffer hardly any.
    std::array<uint32_t, 6> expected;
  } cases[] = {
      {kNv12, true, {32, 16, 2, 2, 32, 8}},        {kNv12, false, {32, 16, 32, 8, 2, 1}},
      {kP010, false, {32, 8, 32, 4, 4, 1}},        {kZr10, true, {48, 8, 2, 2, 96, 4}},
      {PairOf(1, 22), true, {48, 8, 2, 2, 48, 4}}, {PairOf(18, 21), true, {32, 8, 2, 2, 64, 4}},
  };
  for (const auto& c : cases) {
    const auto [status, l] = MosadmaApp::GetImageLimits(c.pair, c.unaligned);
    EXPECT_EQ(status, kOk);
    EXPECT_EQ((std::array{l.min_width, l.min_height, l.width_alignment, l.height_alignment,
                          l.stride_alignment, l.scanline_alignment}),
              c.expected);
    EXPECT_THAT((std::array{l.max_width, l.max_height, l.buf_addr_alignment}), testing::Each(4096));
  }
}

TEST(DmaTransfer, EveryPairSurvivesARoundTrip) {
  for (const auto& [linear, mosa] : kPairs) {
    // 192x32 is whole tiles for widths of both 32 and 48. The others end inside a tile, such as
    // 386 = 8 x 48 + 2, and need a usecase that allows it.
    for (const auto& [width, height] : {std::pair{192u, 32u}, {50u, 18u}, {386u, 66u}}) {
      SCOPED_TRACE(testing::Message() << linear << " as " << mosa << ", width " << width);
      const FmtDesc pair = PairOf(linear, mosa);
      const UsecaseParams usecase = {pair, width, height, /*unaligned=*/width != 192};
      App encoder(usecase), decoder(usecase);
      FramePair frames(pair, width, height);
      // Padded otherwise than the source, so that misplaced rows cannot cancel out.
      Frame back(pair.linear_fmt(), width, height, 3 * frames.limits.stride_alignment, 40);
      // Transcode is not told a direction; the order of its two images decides whether it encodes
      // or decodes.
      ASSERT_EQ(encoder.Transcode(*frames.linear.image(), *frames.mosa.image(), kClean), kOk);
      ASSERT_EQ(decoder.Transcode(*frames.mosa.image(), *back.image(), kClean), kOk);
      EXPECT_TRUE(SamePicture(frames.linear.image(), back.image()));
    }
  }
}

TEST(DmaTransfer, AFrameTooLargeForTheCacheSurvivesToo) {
  // 2080 x 2048 x 1.5 makes 6389760 bytes. The stride of the frame below becomes 347 x 6 = 2082,
  // so just one row in 16 starts a multiple of 32 bytes after the first.
  App app({kNv12, 2080, 2048, false});
  FramePair frames(kNv12, 2080, 2048);
  Frame back(IMAGE_FMT_NV12, 2080, 2048, /*stride_align=*/6);  // Only some rows are aligned.
  ASSERT_EQ(frames.Encode(app), kOk);
  ASSERT_EQ(app.Decode(*frames.mosa.image(), *back.image(), kClean), kOk);
  EXPECT_TRUE(SamePicture(frames.linear.image(), back.image()));
}

TEST(DmaTransfer, ATenBitFrameAlsoDecodesToItsTopEightBitsAndToLumaAlone) {
  for (const FmtDesc pair : {kP010, kZr10}) {
    App app({pair, 96, 16, true});
    FramePair frames(pair, 96, 16);
    ASSERT_EQ(frames.Encode(app), kOk);
    Frame narrow(IMAGE_FMT_NV12, 96, 16, 96);
    ASSERT_EQ(app.Decode(*frames.mosa.image(), *narrow.image(), kClean), kOk);
    for (uint32_t i = 0; i < narrow.buffer().size(); ++i) {
      // P010 keeps its ten bits at the top of a little-endian 16-bit word, so the odd byte holds
      // the upper eight. The index works across rows and planes because 96 samples fill a row in
      // both frames, with no padding between.
      ASSERT_EQ(narrow.buffer().data()[i], frames.linear.buffer().data()[2 * i + 1]) << i;
    }

    FramePair luma({IMAGE_FMT_P010_Y, image_fmt_to_luma_(pair.mosa_fmt())}, 96, 16, 2);
    // The luma sub-planes come first in a full color buffer, so its beginning is a complete luma
    // frame. The app keeps its full color usecase and must still accept this pair.
    std::memcpy(luma.mosa.buffer().data(), frames.mosa.buffer().data(), luma.mosa.buffer().size());
    ASSERT_EQ(luma.Decode(app), kOk);
    EXPECT_EQ(std::memcmp(luma.linear.Row(0, 0), frames.linear.Row(0, 0), 2 * 96 * 16), 0);
  }
}

TEST(DmaTransfer, PacksThreeSamplesInAWordAfterZeroedMetadata) {
  App app({kZr10, 48, 8, false});
  FramePair frames(kZr10, 48, 8);
  // The shift by 6 places each ten-bit value where P010 keeps it. They go into the chroma plane,
  // the second one.
  const uint16_t samples[] = {0x3FF << 6, 0x155 << 6, 0x201 << 6};
  std::memcpy(frames.linear.Row(1, 0), samples, sizeof samples);
  // Starts from all ones, so that zeros in the metadata can only come from Encode.
  image_mem_fill(frames.mosa.image(), 0xFF);
  ASSERT_EQ(frames.Encode(app), kOk);

  // At this size each sub-plane is one page.
  const std::span<uint8_t> mosa = frames.mosa.buffer().bytes();
  for (const int meta : {MOSA_LUMA_META, MOSA_CHROMA_META}) {
    EXPECT_EQ(std::count(&mosa[meta * 4096], &mosa[(meta + 1) * 4096], 0), 4096);
  }
  uint32_t word;
  std::memcpy(&word, &mosa[MOSA_CHROMA * 4096], sizeof word);
  // The first sample takes the lowest ten bits and the top two bits stay clear, which gives
  // 0x201557FF.
  EXPECT_EQ(word, 0x3FFu | 0x155u << 10 | 0x201u << 20);
}

TEST(DmaTransfer, HandsTheEngineWholeTilesAfterCleaningTheCachesAskedFor) {
  App app({kZr10, 1916, 1078, true});
  EngineSpy engine;
  Frame wide(IMAGE_FMT_P010, 100, 18, 96, 32), narrow(IMAGE_FMT_NV12, 100, 18, 192, 4);
  Frame mosa(IMAGE_FMT_ZR10_MOSA, 100, 18);
  // Lists the fields in a fixed order so that one matcher can check the whole record.
  const auto fields = [&] {
    const DmaFrameProps& p = engine.last_props();
    return std::array<int, 8>{p.base.width,    p.base.height,     p.base.format, p.base.stride,
                              p.linear_stride, p.base.extra_rows, p.extended,    p.linear_format};
  };

  ASSERT_EQ(app.Decode(*mosa.image(), *wide.image(), kClean), kOk);
  // 100x18 grows to 144x20, which is 3 x 48 by 5 x 4. The stride is counted in samples: 200 bytes
  // round up to 288, or 144 samples of two bytes. The 32 scanlines leave 12 rows beyond the 20.
  EXPECT_THAT(fields(), ElementsAre(144, 20, 7, 144, 144, 12, 0, 17));
  // The source is cleaned first, then the destination.
  EXPECT_THAT(engine.TakeCleans(), ElementsAre(CleanOf(mosa), CleanOf(wide)));
  ASSERT_EQ(app.Encode(*narrow.image(), *mosa.image(), {.clean_dst_cache = true}), kOk);
  // Here 192 bytes are 192 samples, and 18 rows rounded up to 20 scanlines leave no extra rows.
  EXPECT_THAT(fields(), ElementsAre(144, 20, 7, 192, 192, 0, 1, 1));
  // Just the destination was asked for, and in an encode that is the MOSA frame.
  EXPECT_THAT(engine.TakeCleans(), ElementsAre(CleanOf(mosa)));
}

TEST(DmaTransfer, RefusesFramesBeforeAnythingIsTouched) {
  using Spoil = void (*)(image_t & linear, image_t & mosa);
  // Each entry breaks one thing in a valid pair of frames. The format 256 + IMAGE_FMT_NV12 would
  // look right if it were cut to eight bits, and a stride of 80 is wide enough but no multiple of
  // 32.
  const std::pair<Spoil, const char*> cases[] = {
      {[](auto& l, auto&) { l.fmt_desc.fmt = IMAGE_FMT_NV12_Y; },
       "CheckImages: Failed to get image limits\n"},
      {[](auto& l, auto&) { l.fmt_desc.fmt = static_cast<image_fmt_t>(256 + IMAGE_FMT_NV12); },
       "CheckImages: Failed to get image limits\n"},
      {[](auto& l, auto& m) {
         // Changing both formats keeps the pair valid in itself, so just the comparison with the
         // usecase can refuse it.
         l.fmt_desc.fmt = IMAGE_FMT_NV21;
         m.fmt_desc.fmt = IMAGE_FMT_NV21_MOSA;
       },
       "CheckImageLin: Provided linear image format 4 is not consistent"},
      {[](auto& l, auto&) { l.fmt_desc.height = 34; }, "linear image resolution 64x34 exceeds"},
      {[](auto& l, auto&) { l.fmt_desc.planes[0].stride = 80; }, "linear image not compatible"},
      {[](auto& l, auto&) { l.buf_desc->ptr = nullptr; }, "linear image has no address"},
      {[](auto&, auto& m) { m.fmt_desc.fmt = IMAGE_FMT_P010_MOSA; },
       "CheckImageMosa: Provided MOSA image format 20 is not consistent with  the usecase"},
      {[](auto&, auto& m) { m.fmt_desc.width = 66; }, "MOSA image resolution 66x16 exceeds"},
      {[](auto&, auto& m) { m.buf_desc->ptr = image_get_plane_ptr(&m, 0) + 2048; },
       "MOSA image not compatible"},
      {[](auto&, auto& m) { m.buf_desc->ptr = nullptr; }, "MOSA image has no address"},
      {[](auto&, auto& m) { m.fmt_desc.height = 24; }, "Inconsistent MOSA and linear images\n"},
      {[](auto& l, auto&) { l.fmt_desc.planes[0].bpp.num = 0; }, "hold a 64x16 frame of format 1"},
      {[](auto& l, auto&) { l.fmt_desc.planes[0].scanlines = 8; }, "64x16 frame of format 1"},
      {[](auto&, auto& m) { m.buf_desc->size = m.fmt_desc.planes[0].stride = 4096; },
       "64x16 frame of format 7"},
  };
  // Taller than the 64x16 frames on purpose. A MOSA height of 24 then fits the usecase and fails
  // only because the linear image has 16 rows, while 34 exceeds the usecase.
  App app({kNv12, 64, 32, true});
  EngineSpy engine;
  for (const auto& [spoil, message] : cases) {
    // Made anew for each case, since the damage stays in the descriptors.
    FramePair frames(kNv12, 64, 16);
    spoil(*frames.linear.image(), *frames.mosa.image());
    EXPECT_REFUSED(frames.Encode(app), kFailed, message);
    EXPECT_REFUSED(frames.Decode(app), kFailed, message);
  }
  EXPECT_EQ(engine.Take(), "");
  // Not even a cache clean may happen before the checks have passed.
  EXPECT_THAT(engine.TakeCleans(), IsEmpty());
}

TEST(DmaTransfer, ATightDescriptorNeedsABufferForTheChromaOfWholeTiles) {
  App app({kNv12, 960, 540, true});
  const image_fmt_desc_t tight = Nv12(960, 540, 960, 544);
  // Whole tiles turn 540 rows into 544 and so the 270 chroma rows into 272. The tight layout has
  // no room for the last two, which need 2 x 960 = 1920 bytes more.
  const uint32_t needed = bv::FrameSize(tight) + 1920;
  const Buffer buffer(needed + 1);
  Frame mosa(IMAGE_FMT_NV12_MOSA, 960, 540);
  image_mem_fill(mosa.image(), 7);
  // Changes just the declared size. The memory behind it is the same, so the refusal must come
  // from the descriptor.
  const auto decode_into = [&](uint32_t size) {
    const buf_desc_t buf = {BUF_DESC_NO_FD, buffer.data(), size};
    image_t linear;
    EXPECT_EQ(image_init(&linear, &tight, &buf), BV_OK);
    return app.Decode(*mosa.image(), linear, kClean);
  };
  EXPECT_REFUSED(decode_into(needed - 1), kFailed, "CheckImages: Invalid linear image\n");
  EXPECT_EQ(decode_into(needed), kOk);
  // The last needed byte was written with the 7 of the source, and the spare byte after it was
  // left alone.
  EXPECT_THAT(buffer.bytes().last(2), ElementsAre(7, 0));
}

TEST(DmaTransfer, RefusesWhatTheRecordCannotHold) {
  App app({kNv12, 32, 16, true});
  Frame mosa(IMAGE_FMT_NV12_MOSA, 32, 16);
  // Cut to 16 bits, the stride 65568 would become 32 and the 65536 extra rows 0, and both frames
  // would look ordinary. They pass the image checks and are refused when the record is filled.
  for (const image_fmt_desc_t& desc :
       {Nv12(32, 16, 65536 + 32, 16), Nv12(32, 16, 32, 65536 + 16)}) {
    Frame linear(desc);
    EXPECT_REFUSED(app.Decode(*mosa.image(), *linear.image(), kClean), kFailed,
                   "Decode: Failed to get the DMA frame properties\n");
  }
}

TEST(DmaPad, RepeatsTheLastRowOfBothPlanes) {
  for (const FmtDesc pair : {kNv12, kP010, kZr10}) {
    App app({pair, 96, 32, false});
    FramePair frames(pair, 96, 24), padded(pair, 96, 32, 2);
    ASSERT_EQ(frames.Encode(app), kOk);
    EngineSpy engine;
    // 24 is already a multiple of 8, so this succeeds even though the second parameter allows
    // nothing but a no-op, and the engine is not called. The next call rounds 24 up to 32 and
    // gives the one "pad".
    EXPECT_EQ(app.Pad(*frames.mosa.image(), {8, true}, {.clean_src_cache = true}), kOk);
    EXPECT_EQ(app.Pad(*frames.mosa.image(), {16, false}, kClean), kOk);
    EXPECT_EQ(engine.Take(), "pad");
    EXPECT_THAT(engine.TakeCleans(), ElementsAre(CleanOf(frames.mosa)));

    // Pad leaves the descriptor as it was, so the height is raised by hand to make Decode return
    // the added rows.
    frames.mosa.image()->fmt_desc.height = 32;
    ASSERT_EQ(app.Decode(*frames.mosa.image(), *padded.linear.image(), kClean), kOk);
    for (const uint32_t p : {0, 1}) {
      const image_plane_desc_t& plane = frames.linear.image()->fmt_desc.planes[p];
      for (uint32_t y = 0; y < 32u >> p; ++y) {
        // Luma rows 24 to 31 must repeat row 23, and chroma rows 12 to 15 must repeat row 11.
        const uint8_t* expected = frames.linear.Row(p, std::min(y, plane.height - 1));
        EXPECT_EQ(std::memcmp(padded.linear.Row(p, y), expected, plane.stride), 0) << p << y;
      }
    }
  }
}

TEST(DmaPad, Refusals) {
  // The frames have 24 rows, so {16, true} fails because 8 rows would have to be added under a
  // no-op restriction. ZR10 has the same linear format as kP010, which leaves the check of the
  // MOSA image to refuse it.
  const struct {
    FmtDesc usecase;
    image_fmt_t fmt;
    PaddingParams params;
    const char* message;
  } cases[] = {
      {kNv12, IMAGE_FMT_NV12_MOSA, {0}, "CheckPadParams: Specified padding height alignment 0 is"},
      {kNv12, IMAGE_FMT_NV12_MOSA, {12}, "alignment 12 is not a power of 2\n"},
      {kNv12, IMAGE_FMT_NV12, {16}, "Only MOSA images may be padded\n"},
      {kNv12,
       IMAGE_FMT_NV12_Y_MOSA,
       {16},
       "usecase 1 must exactly match the MOSA inverse format 2"},
      {PairOf(2, 8), IMAGE_FMT_NV12_Y_MOSA, {16}, "Only full color formats"},
      {kP010, IMAGE_FMT_ZR10_MOSA, {16}, "CheckPadParams: Invalid MOSA image\n"},
      {kNv12, IMAGE_FMT_NV12_MOSA, {32}, "alignment 32 exceeds maximum allowed 16\n"},
      {kNv12, IMAGE_FMT_NV12_MOSA, {16, true}, "Pad: Padding was restricted to no-op"},
  };
  for (const auto& c : cases) {
    App app({c.usecase, 96, 24, false});
    Frame frame(c.fmt, 96, 24);
    EXPECT_REFUSED(app.Pad(*frame.image(), c.params, kClean), kFailed, c.message);
  }
  // Counts over all the cases: none of them may get as far as a transfer.
  EXPECT_EQ(standin::CallCount(Call::kDmaTransfer), 0u);
}

}  // namespace
}  // namespace test
