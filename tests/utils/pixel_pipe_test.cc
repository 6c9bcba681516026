/*
 * Moves pixels through PixelPipe and PixelPipeGroup on the three linear engines and compares the
 * result with copies made by hand, and checks the tiles that RoiIterator yields. A pipe goes
 * through Init and OpenUsecase, after which TransferPlanes copies whole planes, or ActivateRoiMode
 * binds one plane of an image and TransferRoi copies rectangles between it and a linear region.
 * Many tests start from the fixture's Bind, which opens a usecase and activates ROI mode in one
 * step. The standin calls make allocations or user DMA fail, hold DMA back and record cache
 * operations; they act on the whole process, so a failure armed too early hits the wrong call.
 * Refusals are checked by both the returned value and the logged message.
 */
#include <algorithm>
#include <functional>
#include <vector>

#include "morza/utils/pixel_pipe/bv_pixel_pipe_group.h"
#include "morza/utils/pixel_pipe/roi_iterator.h"
#include "tests/support/fixtures.h"

namespace bv::pixel_pipe {
namespace {

using standin::CacheClean;
using standin::Call;
using test::Frame;
using Bytes = std::vector<uint8_t>;

constexpr Status kOk = Status::kOk;
constexpr Status kFailed = Status::kFailed;
// The group test indexes this table with pipe numbers 0 to 2, so it needs at least three entries.
constexpr Engine kLinearEngines[] = {Engine::kVectorCopy, Engine::kUserDma, Engine::kRowCopy};
// An end beyond the last plane is accepted and means all planes of the image, whatever its format.
constexpr TransferPlanesOpts kAllPlanes = {.end_plane = UINT32_MAX};
// With this, TransferRoi returns without completing the transfer, and the pipe refuses another
// until the pending one is completed.
constexpr TransferRoiOpts kDeferred = {.wait_for_completion = Completion::kDeferred};

// The two formats are the linear and the compressed one that images are checked against. 64x32 is
// an upper bound, not an exact size: 18x6 images are accepted and 64x34 is refused.
UsecaseParams Usecase(Engine engine = Engine::kRowCopy, image_fmt_t fmt = IMAGE_FMT_NV12) {
  return {{engine, 0, {fmt, IMAGE_FMT_NV12_MOSA}}, 64, 32};
}

// The row comes before the column, but the width before the height. A kFrame rectangle is given in
// pixels of the full picture and is scaled down for chroma, while a kPlane rectangle is given in
// the plane's own samples.
RoiDesc Roi(int32_t row, int32_t column, int32_t width, int32_t height,
            RoiType type = RoiType::kFrame) {
  return {type, row, column, width, height};
}

// The height is the number of whole strides in the buffer and takes no account of the offset: 48
// bytes with a stride of 16 make 3 rows. The region points into `bytes`, which must outlive it and
// keep its size.
LinearRegionDesc Region(Bytes& bytes, uint32_t stride, uint32_t offset = 0) {
  return {bytes.data(), offset, MemType::kCached, stride,
          static_cast<uint32_t>(bytes.size() / stride)};
}

// The luma of `frame_` has 48 rows of 128 bytes, and its chroma 24.
class PixelPipeTest : public testing::Test {
 protected:
  // The content is random so that a copy from the wrong place shows. Init is checked with EXPECT
  // because the fatal ASSERT macros cannot be used in a constructor.
  PixelPipeTest() {
    test::FillRandom(frame_.buffer().bytes(), 1);
    EXPECT_EQ(pipe_.Init(), kOk);
  }

  // Opening a usecase replaces the one that is open, so a test may call this repeatedly. A failed
  // ASSERT here returns from this helper but does not stop the test that called it.
  void Bind(Engine engine, uint32_t plane, Direction direction = Direction::kFrameToRegion) {
    ASSERT_EQ(pipe_.OpenUsecase(Usecase(engine), {}), kOk);
    ASSERT_EQ(pipe_.ActivateRoiMode(*frame_.image(), {direction, plane}), kOk);
  }

  // The picture of 64x32 is padded both ways, by 64 bytes in a luma row and by 16 luma rows.
  // Chroma therefore starts at byte 128 * 48 = 6144.
  Frame frame_{IMAGE_FMT_NV12, 64, 32, 128, 48};
  PixelPipe pipe_;
};

TEST(PixelPipeQueries, AnswerForTheLinearEngines) {
  for (Engine engine : kLinearEngines) {
    EXPECT_EQ(PixelPipe::EngineIsAsync(engine), engine == Engine::kUserDma);
    EXPECT_TRUE(PixelPipe::PixelPipeConfigSupported(Usecase(engine)));
    // This is INT32_MAX squared: (2^31 - 1)^2 = 2^62 - 2^32 + 1. The product has to be formed in
    // 64 bits.
    EXPECT_EQ(PixelPipe::GetImageLimits(Usecase(engine)).value.max_pixels, 0x3FFFFFFF00000001u);
    EXPECT_EQ(PixelPipe::GetRoiLimits(Usecase(engine, IMAGE_FMT_P010)).value,
              (RoiLimits{1, 1, 1, 2, 2, 1, 1}));
    EXPECT_EQ(PixelPipeGroup::GetScratchBufProp(engine, 4).value, (ScratchBufProp{0, 1}));
  }
  EXPECT_EQ(PixelPipeGroup::GetScratchBufProp(4).value, (ScratchBufProp{0, 1}));

  // The values are deliberately awkward, with a null address, an odd offset and an odd stride: a
  // linear engine asks for no alignment of the region and hands it back unchanged.
  const LinearRegionDesc region = {nullptr, 1, MemType::kUncached, 33, 17};
  const UsecaseParams luma = Usecase(Engine::kRowCopy, IMAGE_FMT_NV12_Y);
  // A luma-only format has no subsampled plane, so an odd shape stays as it is. With NV12 below,
  // 31x17 grows to 32x18, since a chroma sample covers two pixels each way.
  EXPECT_EQ(PixelPipe::GetAlignedRoiParams(luma, {31, 17}, region).shape, (RoiShape{31, 17}));
  PixelPipe pipe;
  ASSERT_EQ(pipe.OpenUsecase(Usecase(), {}), kOk);
  const auto [status, shape, aligned] = pipe.GetAlignedRoiParams({31, 17}, region);
  EXPECT_TRUE(status == kOk && shape == RoiShape({32, 18}) && aligned == region);
  EXPECT_EQ(pipe.GetEfficientRoiWidth().value, 0x7FFFFFFFu);
  EXPECT_EQ(pipe.GetThreadSliceRowAlignment().value, 1u);
}

TEST(PixelPipeQueries, RefuseCompressedFrames) {
  const UsecaseParams mosa = Usecase(Engine::kMosaDma);
  constexpr char kMessage[] = "LogErrorMessage: Mosad engine not supported\n";
  EXPECT_FALSE(PixelPipe::PixelPipeConfigSupported(mosa));
  // The refused query still carries a very large width, so a caller has to look at the status
  // before using the value.
  EXPECT_REFUSED(PixelPipe::GetImageLimits(mosa).value.max_width, UINT32_MAX, kMessage);
  EXPECT_REFUSED(PixelPipe::GetRoiLimits(mosa).value, RoiLimits{}, kMessage);
  EXPECT_REFUSED(PixelPipe::GetEfficientRoiWidth(mosa).status, kFailed, kMessage);
  EXPECT_REFUSED(PixelPipe::GetThreadSliceRowAlignment(mosa).status, kFailed, kMessage);
  EXPECT_REFUSED(PixelPipe::GetAlignedRoiParams(mosa, {2, 2}, {}).shape, RoiShape{},
                 "retrieving the roi limits");
  // IMAGE_NUM_FMTS is one past the last format, the first value that has to be refused.
  EXPECT_REFUSED(
      PixelPipe::GetEfficientRoiWidth(Usecase(Engine::kRowCopy, image_fmt_t{IMAGE_NUM_FMTS}))
          .status,
      kFailed, "retrieving the image limits");
}

TEST_F(PixelPipeTest, AFailedOpenLeavesNoUsecase) {
  UsecaseParams other_mode = Usecase(), huge = Usecase();
  other_mode.mode = kNonLinearMode;
  // 2^31 is one more than the largest width allowed, INT32_MAX.
  huge.width = 1u << 31;
  const std::pair<UsecaseParams, const char*> cases[] = {
      {Usecase(Engine::kMosaDma),
       "not supported\nCheckUsecaseParams: Failed to get image limits\n"},
      {Usecase(Engine::kVectorCopy, IMAGE_FMT_NV12_MOSA),
       "GetImageLimits: Unsupported image format"},
      {other_mode, "OpenUsecase: Invalid PixelPipe usecase parameters\n"},
      {huge, "x32 not compatible with the image format limits\n"},
      {Usecase(), "OpenUsecase: Failed to create impl\n"},
  };
  for (const auto& [params, message] : cases) {
    // Drops a failure that the previous round armed but did not use up; otherwise it would hit
    // Bind, which also allocates. Bind then gives the round an open usecase, so the check at its
    // end shows that a failed open closes the old one too.
    standin::Reset();
    Bind(Engine::kRowCopy, 0);
    // Armed for each case, but the first four are refused for their parameters with messages of
    // their own. Just the last, whose parameters are valid, gets as far as the allocation.
    standin::Fail(Call::kAllocate);
    EXPECT_REFUSED(pipe_.OpenUsecase(params, {}), kFailed, message);
    EXPECT_EQ(pipe_.GetUsecaseParams().status, kFailed);
  }

  test::LogCapture log;
  Status waited = kOk;
  // A braced list is evaluated from left to right, so `waited` is read after Wait has written to
  // it. It starts as kOk, so the failure seen here must come from Wait.
  for (Status status :
       {pipe_.TransferPlanes(*frame_.image(), *frame_.image(), kAllPlanes),
        pipe_.ActivateRoiMode(*frame_.image(), {}), pipe_.DeActivateRoiMode(),
        pipe_.TransferRoi({}, {}, {}), pipe_.Wait(&waited), waited, pipe_.Vote({}),
        pipe_.GetFrameLinearRegionDesc({}, {}, {}).status, pipe_.GetAlignedRoiParams({}, {}).status,
        pipe_.GetEfficientRoiWidth().status, pipe_.GetThreadSliceRowAlignment().status}) {
    EXPECT_EQ(status, kFailed);
  }
  // Closing and sleeping succeed with no usecase open, and neither these calls nor the failures
  // above log anything.
  for (Status status : {pipe_.CloseUsecase(), pipe_.EnterSleep(), pipe_.ExitSleep()})
    EXPECT_EQ(status, kOk);
  EXPECT_EQ(log.Take(), "");
}

TEST_F(PixelPipeTest, TransfersThePlanesOfEveryLinearFormat) {
  // TransferPlanes returns when the copy is complete, on user DMA as well: the pictures are
  // compared right after the call, although the transfers are held back.
  standin::HoldUserDma(UINT32_MAX);
  for (Engine engine : kLinearEngines) {
    for (uint8_t id = IMAGE_FMT_NV12; id < IMAGE_NUM_FMTS; ++id) {
      const auto fmt = static_cast<image_fmt_t>(id);
      if (IsCompressed(fmt)) continue;
      SCOPED_TRACE(fmt);
      // The source is packed without padding, while the destination has its rows aligned to 128
      // bytes and its height to 8, so the two strides differ.
      Frame src(fmt, 18, 6, 1), dst(fmt, 18, 6, 128, 8);
      test::FillRandom(src.buffer().bytes(), id);
      // With no zero left in the source, a zero in the destination marks a byte that was not
      // written. An 18x6 NV12 picture has 162 bytes, so exactly 162 bytes of the destination may
      // differ from zero.
      for (uint8_t& byte : src.buffer().bytes()) byte |= 1;
      ASSERT_EQ(pipe_.OpenUsecase(Usecase(engine, fmt), {}), kOk);
      ASSERT_EQ(pipe_.TransferPlanes(*src.image(), *dst.image(), kAllPlanes), kOk);
      EXPECT_TRUE(test::SamePicture(src.image(), dst.image()));
      const std::span all = dst.buffer().bytes();
      EXPECT_EQ(std::count(all.begin(), all.end(), 0), all.size() - src.buffer().size())
          << "The padding was written.";
    }
  }
}

TEST_F(PixelPipeTest, CleansCachesOnlyWhereAsked) {
  std::vector<CacheClean> cleans;
  standin::SetCacheCleanSink([&](const CacheClean& clean) { cleans.push_back(clean); });
  Frame dst(IMAGE_FMT_NV12, 64, 32);
  Bytes bytes(256);
  LinearRegionDesc region = Region(bytes, 16, 3);
  EXPECT_EQ(pipe_.OpenUsecase(Usecase(), {}), kOk);
  EXPECT_EQ(pipe_.TransferPlanes(*frame_.image(), *dst.image(), {1, 2, CacheOp::kClean}), kOk);
  // The plane range from 1 to 0 is empty, so nothing is copied, yet the destination's cache is
  // still cleaned.
  EXPECT_EQ(
      pipe_.TransferPlanes(*frame_.image(), *dst.image(), {1, 0, CacheOp::kSkip, CacheOp::kClean}),
      kOk);
  EXPECT_EQ(pipe_.ActivateRoiMode(*frame_.image(), {{}, 1, CacheOp::kClean}), kOk);
  EXPECT_EQ(pipe_.TransferRoi(Roi(0, 0, 8, 4), region, {}), kOk);
  EXPECT_EQ(pipe_.TransferRoi(Roi(0, 0, 8, 4), region, {.cache_op = CacheOp::kClean}), kOk);
  // The same request as before, but an uncached region needs no cache operation, so it adds no
  // entry to the list.
  region.mem_type = MemType::kUncached;
  EXPECT_EQ(pipe_.TransferRoi(Roi(0, 0, 8, 4), region, {.cache_op = CacheOp::kClean}), kOk);
  // The sink refers to the local vector and has to be removed before that goes out of scope.
  standin::SetCacheCleanSink(nullptr);

  constexpr tavos_cache_op_t kOp = TAVOS_MEM_CACHE_FLUSH_INVALIDATE;
  const CacheClean source = {frame_.buffer().data(), frame_.buffer().size(), kOp};
  EXPECT_EQ(
      cleans,
      (std::vector<CacheClean>{
          source, {dst.buffer().data(), dst.buffer().size(), kOp}, source, {&bytes[3], 64, kOp}}));
  // The range started at plane 1, so luma stays zero up to the start of chroma, whose last row,
  // 15, has arrived.
  EXPECT_TRUE(std::all_of(dst.Row(0, 0), dst.Row(1, 0), std::logical_not()));
  EXPECT_TRUE(std::equal(dst.Row(1, 15), dst.Row(1, 15) + 64, frame_.Row(1, 15)));
}

TEST_F(PixelPipeTest, RefusesImagesThatDoNotFitTheUsecase) {
  Frame nv21(IMAGE_FMT_NV21, 64, 32), luma(IMAGE_FMT_NV12_Y, 64, 32), small(IMAGE_FMT_NV12, 62, 32),
      tall(IMAGE_FMT_NV12, 64, 34), mosa(IMAGE_FMT_NV12_Y_MOSA, 64, 32),
      other_mosa(IMAGE_FMT_P010_MOSA, 64, 32), unmapped(IMAGE_FMT_NV12, 64, 32),
      bare(IMAGE_FMT_NV12, 64, 32);
  *unmapped.image()->buf_desc = unmapped.buffer().ByDescriptor();
  bare.image()->buf_desc = nullptr;
  const struct {
    Frame &src, &dst;
    const char* message;
  } cases[] = {
      {nv21, frame_,
       "format 4, does not match usecase image format 1\nCheckImages: Invalid source"},
      {frame_, other_mosa, "mosa image format 20, does not match usecase image format 7\n"},
      {frame_, tall, "64x34 exceeds max specified during usecase initialization 64x32\n"},
      {frame_, bare, "not compatible with the image limits\nCheckImages: Invalid destination"},
      {frame_, small, "64x32 mismatches destination image resolution 62x32\n"},
      {frame_, luma, "PrepareTransferPlanesDescImpl: Source and destination formats do not match"},
      {mosa, mosa, "CheckImage: Mosa formats are not support with linear engines\n"},
      {unmapped, frame_, "TransferPlanes: Error activating roi mode for plane 0\n"},
      {frame_, unmapped, "TransferPlanes: Error transferring plane 0\n"},
  };
  Bind(Engine::kVectorCopy, 0);
  EXPECT_REFUSED(pipe_.TransferPlanes(*luma.image(), *luma.image(), kAllPlanes), kFailed,
                 "Roi Mode is active");

  // An image that is refused keeps the binding, and one that cannot be viewed ends it.
  EXPECT_REFUSED(pipe_.ActivateRoiMode(*nv21.image(), {}), kFailed,
                 "ActivateRoiMode: Invalid image");
  // The query needs an active binding, so its success shows that the refused image did not disturb
  // the one Bind made.
  EXPECT_EQ(pipe_.GetFrameLinearRegionDesc({}, {}, {}).status, kOk);
  standin::Fail(Call::kAllocate);
  EXPECT_REFUSED(pipe_.ActivateRoiMode(*luma.image(), {}), kFailed, "Unable to create a view");
  EXPECT_REFUSED(pipe_.GetFrameLinearRegionDesc({}, {}, {}).status, kFailed, "must be activated");

  // These cases need ROI mode to be off, which the failed activation above has seen to; while it
  // is on, TransferPlanes refuses at once.
  for (const auto& c : cases) {
    EXPECT_REFUSED(pipe_.TransferPlanes(*c.src.image(), *c.dst.image(), kAllPlanes), kFailed,
                   c.message);
    // TransferPlanes activates ROI mode itself for each plane it copies. It has to end that on
    // failure too, even when the source was bound and the destination then failed.
    EXPECT_REFUSED(pipe_.TransferRoi({}, {}, {}), kFailed, "ROI mode must be activated");
  }
}

TEST_F(PixelPipeTest, CopiesARectangleOfChromaEitherWay) {
  for (Engine engine : kLinearEngines) {
    // Both rectangles name the same bytes. Row 4, column 6 and 10x6 pixels halve to row 2, column
    // 3 and 5x3 samples, and at two bytes a sample that is byte 6 and 10 bytes in each of three
    // rows. With the offset of 6, the last row ends at 32 + 6 + 10 = 48, the very end of the
    // region.
    for (const RoiDesc& roi : {Roi(4, 6, 10, 6), Roi(2, 3, 5, 3, RoiType::kPlane)}) {
      Bytes bytes(48), expected(48);
      for (uint32_t y = 0; y < 3; ++y)
        std::copy_n(frame_.Row(1, 2 + y) + 6, 10, &expected[16 * y + 6]);
      Bind(engine, 1);
      ASSERT_EQ(pipe_.TransferRoi(roi, Region(bytes, 16, 6), {}), kOk);
      EXPECT_EQ(bytes, expected);

      // Fresh bytes are needed for the way back, since writing the frame's own content to where it
      // came from would prove nothing. The seed differs between the two rectangles for the same
      // reason.
      test::FillRandom(bytes, 2 + static_cast<uint32_t>(roi.type));
      const std::span all = frame_.buffer().bytes();
      expected.assign(all.begin(), all.end());
      // Chroma lies below 48 rows of luma, hence 48 + 2 + y. The whole frame is compared, so a
      // byte written outside the rectangle shows as well.
      for (uint32_t y = 0; y < 3; ++y)
        std::copy_n(&bytes[16 * y + 6], 10, &expected[128 * (48 + 2 + y) + 6]);
      Bind(engine, 1, Direction::kRegionToFrame);
      ASSERT_EQ(pipe_.TransferRoi(roi, Region(bytes, 16, 6), {}), kOk);
      EXPECT_TRUE(std::equal(all.begin(), all.end(), expected.begin()));
    }
  }
}

TEST_F(PixelPipeTest, KeepsRectanglesInsideThePlaneAndTheRegion) {
  Bytes bytes(128 * 48);
  const LinearRegionDesc region = Region(bytes, 128);
  // This lifts the limits on odd sizes but not the checks of bounds, signs and addresses, which
  // hold for the cases below.
  const TransferRoiOpts unchecked = {.skip_checks = 1};
  Bind(Engine::kRowCopy, 0);
  EXPECT_EQ(pipe_.TransferRoi(Roi(0, 0, 128, 48), region, {}), kOk) << "Padding is reachable.";
  EXPECT_EQ(pipe_.TransferRoi(Roi(0, 0, 2, 0), region, {}), kOk);
  EXPECT_EQ(pipe_.TransferRoi(Roi(1, 1, 31, 3), region, unchecked), kOk);
  EXPECT_REFUSED(pipe_.TransferRoi(Roi(0, 0, 31, 3), region, {}), kFailed,
                 "Invalid ROI height (3)");
  EXPECT_REFUSED(pipe_.TransferRoi(Roi(0, 0, 31, 2), region, {}), kFailed,
                 "CheckRoiLimits: Invalid ROI width (31)\nTransferRoi: Error transferring roi\n");

  // The region and the padded luma plane both hold 128x48 bytes, so an offset of 1 is already too
  // much, as are 127 + 2 columns and 47 + 2 rows. Other cases fail only if the sums are wide
  // enough: with a stride of 2^31 the third row starts at 2^32, which is 0 in 32 bits, and
  // INT32_MAX + 2 overflows a signed int.
  const struct {
    RoiDesc roi;
    LinearRegionDesc region;
    const char* message;
  } cases[] = {
      {Roi(-2, 0, 2, 2), region, "negative"},
      {Roi(0, -2, 2, 2), region, "negative"},
      {Roi(0, 0, -2, 2), region, "negative"},
      {Roi(0, 0, 2, -2), region, "negative"},
      {Roi(0, 0, 130, 2), region, "Roi byte width (130) exceeds the linear region stride (128)\n"},
      {Roi(0, 0, 128, 48), Region(bytes, 128, 1), "bounds of the linear region"},
      {Roi(0, 0, 2, 2), Region(bytes, 128, UINT32_MAX), "bounds of the linear region"},
      {Roi(0, 0, 2, 3), {bytes.data(), 0, {}, 1u << 31, 1}, "bounds of the linear region"},
      {Roi(0, 0, 2, 2), {nullptr, 0, {}, 128, 48}, "no address"},
      {Roi(0, 127, 2, 2), region, "bounds of the image plane"},
      {Roi(47, 0, 2, 2), region, "bounds of the image plane"},
      {Roi(INT32_MAX, INT32_MAX, 2, 2), region, "bounds of the image plane"},
  };
  for (const auto& c : cases)
    EXPECT_REFUSED(pipe_.TransferRoi(c.roi, c.region, unchecked), kFailed, c.message);

  const Frame luma(IMAGE_FMT_NV12_Y, 64, 32);
  // Activation accepts a plane that the image does not have; the index is checked when the plane
  // is used.
  ASSERT_EQ(pipe_.ActivateRoiMode(*luma.image(), {{}, 1}), kOk);
  EXPECT_REFUSED(pipe_.TransferRoi({}, region, unchecked), kFailed,
                 "Invalid image plane index 1\n");
  Bind(Engine::kRowCopy, 2);
  EXPECT_REFUSED(pipe_.TransferRoi({}, region, {}), kFailed,
                 "get_lin_image_bpp: Invalid image plane index 2\nTransferRoi: Invalid roi");
  EXPECT_REFUSED(pipe_.GetFrameLinearRegionDesc({}, {}, region).status, kFailed, "bpp for plane 2");
}

// The rule holds for engines that copy synchronously too, so callers can treat the engines alike:
// a deferred transfer has to be completed before the next.
TEST_F(PixelPipeTest, APendingTransferBlocksTheNextOnAnyEngine) {
  Bytes bytes(4);
  for (Engine engine : kLinearEngines) {
    Bind(engine, 0);
    ASSERT_EQ(pipe_.TransferRoi(Roi(0, 0, 2, 2), Region(bytes, 2), kDeferred), kOk);
    EXPECT_REFUSED(pipe_.TransferRoi(Roi(0, 0, 2, 2), Region(bytes, 2), {}), kFailed,
                   "Wait() must be called");
    EXPECT_EQ(pipe_.Wait(nullptr), kOk);
    EXPECT_EQ(pipe_.TransferRoi(Roi(0, 0, 2, 2), Region(bytes, 2), {}), kOk);
  }
}

TEST_F(PixelPipeTest, UserDmaRunsOnUntilSomethingCompletesIt) {
  // Waiting, going to sleep, binding an image anew and closing the usecase each have to finish a
  // pending transfer first.
  const std::function<Status()> completions[] = {
      [&] { return pipe_.Wait(nullptr); }, [&] { return pipe_.EnterSleep(); },
      [&] { return pipe_.ActivateRoiMode(*frame_.image(), {}); },
      [&] { return pipe_.CloseUsecase(); }};
  const Bytes expected = {frame_.Row(0, 0)[0], frame_.Row(0, 0)[1], frame_.Row(0, 1)[0],
                          frame_.Row(0, 1)[1]};
  for (WaitType wait_type : {WaitType::kIdle, WaitType::kPoll}) {
    for (const auto& complete : completions) {
      // Needed in each round, as one of the completions closes the usecase.
      Bind(Engine::kUserDma, 0);
      Bytes bytes(4);
      TransferRoiOpts opts = kDeferred;
      opts.wait_type = wait_type;
      standin::HoldUserDma(10);
      standin::Fail(Call::kAllocate);  // A transfer needs no heap.
      ASSERT_EQ(pipe_.TransferRoi(Roi(0, 0, 2, 2), Region(bytes, 2), opts), kOk);
      // Disarms the failure, which the transfer has left unused. Activating ROI mode, one of the
      // completions, allocates and would fail otherwise.
      standin::Fail(Call::kAllocate, 0, 0);
      // Still zero: the transfer has been accepted, but no byte has arrived.
      EXPECT_EQ(bytes, Bytes(4));
      EXPECT_EQ(complete(), kOk);
      EXPECT_EQ(bytes, expected);
    }
  }
}

TEST_F(PixelPipeTest, UserDmaFailuresLeaveThePipeUsable) {
  // Room for two rows at the larger stride. User DMA refuses 65536 and accepts 65535, the largest
  // stride that fits in 16 bits.
  Bytes bytes(2 << 16);
  const auto transfer = [&](uint32_t stride) {
    return pipe_.TransferRoi(Roi(0, 0, 2, 2), Region(bytes, stride), {});
  };
  Bind(Engine::kUserDma, 0);
  EXPECT_REFUSED(transfer(65536), kFailed,
                 "UserdmaMemcpyRectAsync: Failed to initialize userdma 2d");
  standin::Fail(Call::kUserDmaStatus);
  EXPECT_REFUSED(transfer(2), kFailed, "UserdmaMemcpyRectAsync: Failed to submit userdma");
  // Failing the first status call hits the submission, as above. Letting two calls pass moves the
  // failure to the wait.
  standin::Fail(Call::kUserDmaStatus, /*after=*/2);
  EXPECT_REFUSED(transfer(2), kFailed,
                 "WaitImpl: Failed to wait for userdma engine\nTransferRoi: Error waiting");
  // Succeeds only if the failed wait has left no transfer pending.
  EXPECT_EQ(transfer(65535), kOk);
}

// The region's offset is where the start tile lies, and the result is moved by the distance
// between the tiles. From (2, 4) to (18, 36) is 16 rows and 32 columns, in chroma 8 rows and 16
// samples of 2 bytes: 1000 + 2048 + 32 = 3080. A tile before the start gives a smaller offset,
// 1000 - 256 - 4 = 740, and plane coordinates are not halved.
TEST_F(PixelPipeTest, FindsATileInABufferedArea) {
  Bind(Engine::kRowCopy, 1);
  Bytes bytes(256);
  const auto find = [&](const RoiDesc& start, const RoiDesc& tile) {
    return pipe_.GetFrameLinearRegionDesc(start, tile, Region(bytes, 256, 1000)).value;
  };
  const RoiType plane = RoiType::kPlane;
  EXPECT_EQ(find(Roi(2, 4, 0, 0), Roi(18, 36, 0, 0)), Region(bytes, 256, 1000 + 8 * 256 + 16 * 2));
  EXPECT_EQ(find(Roi(2, 4, 0, 0), Roi(0, 0, 0, 0)).offset, 1000u - 256 - 2 * 2);
  EXPECT_EQ(find(Roi(0, 0, 0, 0, plane), Roi(1, 3, 0, 0, plane)).offset, 1000u + 256 + 3 * 2);
  // A frame position and a plane position are in different units, so no distance is computed
  // between them.
  EXPECT_REFUSED(find({}, {plane}), LinearRegionDesc{}, "roi_start_desc (0) and roi_desc (1)\n");
}

TEST(RoiIterator, WalksClippedTilesAndAlwaysEnds) {
  constexpr int32_t kEdge = INT32_MAX - 1;
  // In the first case the columns start at 4 and 68, so the second tile is clipped to 100 - 68 =
  // 36, and the rows start at 2 and 34, which leaves 50 - 34 = 18. Each new row goes back to
  // column 4. An empty tile comes out once, as it would not advance, and so does one at kEdge,
  // where adding 4 would overflow. A negative size or an empty image yields nothing.
  const struct {
    RoiDesc first;
    int32_t width, height;
    std::vector<RoiDesc> tiles;
  } cases[] = {
      {Roi(2, 4, 64, 32),
       100,
       50,
       {Roi(2, 4, 64, 32), Roi(2, 68, 36, 32), Roi(34, 4, 64, 18), Roi(34, 68, 36, 18)}},
      {Roi(0, 0, 64, 32), 8, 4, {Roi(0, 0, 8, 4)}},
      {Roi(0, 0, 0, 2), 8, 4, {Roi(0, 0, 0, 2)}},
      {Roi(0, 0, 2, 0), 8, 4, {Roi(0, 0, 2, 0)}},
      {Roi(kEdge, kEdge, 4, 4), 4, 8, {Roi(kEdge, kEdge, 4, 4)}},
      {Roi(0, 0, -2, 2), 8, 4, {}},
      {Roi(0, 0, 2, 2), 0, 4, {}},
  };
  for (const auto& c : cases) {
    std::vector<RoiDesc> tiles;
    // The limit of 9 tiles lies above the longest expected list, 4, and turns an endless walk into
    // a failed comparison.
    for (RoiIterator it(c.first, c.width, c.height); !it.Done() && tiles.size() < 9; it.Next())
      tiles.push_back(it.current);
    EXPECT_EQ(tiles, c.tiles);
  }
}

// A pipe reports its usecase parameters only while a usecase is open, so this counts the open
// pipes.
size_t OpenPipes(PixelPipeGroup& group) {
  return std::count_if(group.pipes().begin(), group.pipes().end(),
                       [](const PixelPipe& pipe) { return pipe.GetUsecaseParams().ok(); });
}

TEST(PixelPipeGroup, OpensAllPipesOrNone) {
  PixelPipeGroup group;
  ASSERT_EQ(group.Init(3), kOk);
  // The group asks the callback once per pipe, with the pipe's index, so its pipes can use
  // different engines.
  const auto each_engine = [](int32_t i) {
    return Result<UsecaseParams>{kOk, Usecase(kLinearEngines[i])};
  };
  ASSERT_EQ(group.OpenUsecase(each_engine, {}), kOk);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(group.pipes()[i].GetUsecaseParams().value.engine, kLinearEngines[i]);

  // The parameters for the third pipe are valid but come with an error, and the status decides.
  // The group passes that status on and closes all three pipes, including those opened before.
  const auto only_two = [](int32_t i) {
    return Result<UsecaseParams>{i < 2 ? kOk : Status::kMissingArgument, Usecase()};
  };
  EXPECT_REFUSED(group.OpenUsecase(only_two, {}), Status::kMissingArgument,
                 "OpenUsecaseImpl: Failed to get usecase parameters for pixel pipe 2\n");
  EXPECT_EQ(OpenPipes(group), 0u);
  // The first pipe's allocation passes and the second's fails, so the group has an open pipe to
  // close again.
  standin::Fail(Call::kAllocate, /*after=*/1);
  EXPECT_REFUSED(group.OpenUsecase(Usecase(), {}), kFailed, "open usecase for pixel pipe 1\n");
  EXPECT_EQ(OpenPipes(group), 0u);
  // A scratch size of 1 without an address is refused, while the empty description used above is
  // accepted.
  EXPECT_REFUSED(group.OpenUsecase(Usecase(), {nullptr, 1}), Status::kMissingArgument,
                 "Failed to initialize scratch arena");
}

TEST(PixelPipeGroup, KeepsItsPipesUntilNewOnesExist) {
  PixelPipeGroup group;
  ASSERT_EQ(group.Init(2), kOk);
  ASSERT_EQ(group.OpenUsecase(Usecase(), {}), kOk);
  // The three refusals, for a negative count, one too large to allocate and a failed allocation,
  // come before the old pipes are given up, so both are still open afterwards.
  EXPECT_REFUSED(group.Init(-1), kFailed, "Invalid number");
  EXPECT_REFUSED(group.Init(INT32_MAX), kFailed, "Failed to allocate");
  standin::Fail(Call::kAllocate);
  EXPECT_REFUSED(group.Init(1), kFailed, "Failed to allocate");
  EXPECT_EQ(OpenPipes(group), 2u);
  ASSERT_EQ(group.Init(0), kOk);
  EXPECT_TRUE(group.pipes().empty());
  // With no pipe to check them, even parameters that a pipe would refuse succeed.
  EXPECT_EQ(group.OpenUsecase(Usecase(Engine::kMosaDma), {}), kOk);
}

// Sleep is passed on to each pipe in the group. It bars votes until ExitSleep, while a transfer,
// here of a frame onto itself, still runs.
TEST(PixelPipeGroup, SleepRefusesVotesButNotTransfers) {
  Frame frame(IMAGE_FMT_NV12, 2, 2);
  PixelPipeGroup group;
  ASSERT_EQ(group.Init(2), kOk);
  ASSERT_EQ(group.OpenUsecase(Usecase(), {}), kOk);
  EXPECT_EQ(group.EnterSleep(), kOk);
  for (PixelPipe& pipe : group.pipes()) {
    EXPECT_REFUSED(pipe.Vote({}), kFailed, "Vote: Attempting to vote from invalid state\n");
    EXPECT_EQ(pipe.TransferPlanes(*frame.image(), *frame.image(), kAllPlanes), kOk);
  }
  EXPECT_EQ(group.ExitSleep(), kOk);
  for (PixelPipe& pipe : group.pipes()) EXPECT_EQ(pipe.Vote({}), kOk);
}

}  // namespace
}  // namespace bv::pixel_pipe
