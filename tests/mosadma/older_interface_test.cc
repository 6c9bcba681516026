#include "morza/mosadma/bv_appv1_mosadma.h"
#include "tests/mosadma/dma_fixtures.h"

namespace test {
namespace {

class OlderDma : public testing::Test {
 protected:
  OlderDma() { EXPECT_EQ(bv_appv1_mosadma_init(&ctx_), BV_OK); }
  ~OlderDma() override {
    // Closing must succeed even in tests that never opened a session or have already closed it.
    EXPECT_EQ(bv_appv1_mosadma_close(&ctx_), BV_OK);
    bv_appv1_mosadma_destroy(&ctx_);
  }

  int Open() { return bv_appv1_mosadma_open(&ctx_, &linear_.image()->fmt_desc); }
  int Encode() { return bv_appv1_mosadma_encode(&ctx_, &linear_buf_, &mosa_buf_); }
  int Decode() { return bv_appv1_mosadma_decode(&ctx_, &mosa_buf_, &linear_buf_); }

  bv_appv1_mosadma_ctx_t* ctx_ = nullptr;
  Frame linear_{IMAGE_FMT_NV21, 288, 24, 256};
  Frame mosa_{IMAGE_FMT_NV21_MOSA, 288, 24};
  buf_desc_t linear_buf_ = linear_.buffer().ByAddress();
  buf_desc_t mosa_buf_ = mosa_.buffer().ByAddress();
  EngineSpy engine_;
};

TEST_F(OlderDma, RoundTripsAcrossLowPowerModeWithADescriptorForEachDirection) {
  // The stride differs from that of linear_, so the picture comes back right only if decoding
  // follows the first descriptor and encoding the second.
  Frame back(IMAGE_FMT_NV21, 288, 24, 1024);
  const buf_desc_t back_buf = back.buffer().ByAddress();
  FillRandom(linear_.buffer().bytes(), 1);
  ASSERT_EQ(
      bv_appv1_mosadma_open_dual_desc(&ctx_, &back.image()->fmt_desc, &linear_.image()->fmt_desc),
      BV_OK);
  EXPECT_EQ(Encode(), BV_OK);
  EXPECT_THAT(engine_.TakeCleans(), testing::ElementsAre(CleanOf(linear_), CleanOf(mosa_)));
  EXPECT_EQ(bv_appv1_mosadma_enter_lpm(&ctx_), BV_OK);
  EXPECT_EQ(bv_appv1_mosadma_exit_lpm(&ctx_), BV_OK);
  EXPECT_EQ(bv_appv1_mosadma_decode(&ctx_, &mosa_buf_, &back_buf), BV_OK);
  EXPECT_TRUE(SamePicture(linear_.image(), back.image()));
}

TEST_F(OlderDma, ADualSessionCoversBothFramesAndIsClosedOnlyOnce) {
  const Frame tall(IMAGE_FMT_NV12, 32, 64, 256);
  ASSERT_EQ(
      bv_appv1_mosadma_open_dual_desc(&ctx_, &tall.image()->fmt_desc, &linear_.image()->fmt_desc),
      BV_OK);
  // The session takes the larger value of each dimension: width 288 from one frame, height 64 from
  // the other. The stride is 512 because 288 is rounded up to a multiple of 256.
  EXPECT_EQ(engine_.last_props().base.stride, 512);
  EXPECT_EQ(bv_appv1_mosadma_enter_lpm(&ctx_), BV_OK);
  EXPECT_EQ(bv_appv1_mosadma_close(&ctx_), BV_OK);
  EXPECT_REFUSED(Encode(), BV_FAILED, "not open");
  EXPECT_EQ(bv_appv1_mosadma_exit_lpm(&ctx_), BV_OK);
  // Entering low power mode closes the engine's session, so the close that follows adds no second
  // one. Leaving the mode opens it again at the size of the dual session.
  EXPECT_EQ(engine_.Take(), "open 288x64, close, open 288x64");
}

TEST_F(OlderDma, RefusesDescriptors) {
  // Each case breaks one rule and keeps the others. The oversized stride, 65536 + 256, is still a
  // multiple of 256, so only the upper limit can refuse it.
  const struct {
    image_fmt_t fmt;
    uint32_t width, height, stride;
    const char* message;
  } cases[] = {
      {IMAGE_FMT_NV12_MOSA, 32, 16, 256, "init_dma_prop : unsupported image format used"},
      {IMAGE_FMT_NV12, 48, 16, 256, "width must be a multiple of 32, but received 48"},
      {IMAGE_FMT_NV12, 0, 16, 256, "width must be at least 32, but received 0"},
      {IMAGE_FMT_NV12, 32, 20, 256, "height must be a multiple of 8, but received 20"},
      {IMAGE_FMT_NV12, 32, 8, 256, "height must be at least 16, but received 8"},
      {IMAGE_FMT_NV12, 32, 16, 1920, "stride must be a multiple of 256, but received 1920"},
      {IMAGE_FMT_NV12, 32, 16, 65536 + 256, "must be at most 65535"},
      {IMAGE_FMT_NV12, 32, 65536 + 16, 256, "must be at most 65535"},
  };
  for (const auto& c : cases) {
    const image_fmt_desc_t desc = {c.fmt, c.width, c.height, {{.stride = c.stride}}};
    EXPECT_REFUSED(bv_appv1_mosadma_open(&ctx_, &desc), BV_FAILED, c.message);
  }
  EXPECT_REFUSED(bv_appv1_mosadma_open(&ctx_, nullptr), BV_FAILED, "Received NULL args");
  EXPECT_EQ(engine_.Take(), "");
}

TEST_F(OlderDma, RefusesBuffersBeforeAnythingIsTouched) {
  ASSERT_EQ(Open(), BV_OK);
  for (buf_desc_t* buf : {&linear_buf_, &mosa_buf_}) {
    const buf_desc_t good = *buf;
    // One byte short is enough for a refusal in both directions, whichever buffer it is.
    --buf->size;
    EXPECT_REFUSED(Encode(), BV_FAILED, "too small");
    EXPECT_REFUSED(Decode(), BV_FAILED, "too small");
    // The size is still one byte short here, so the message also shows that pointers are checked
    // before sizes.
    buf->ptr = nullptr;
    EXPECT_REFUSED(Decode(), BV_FAILED, "bv_appv1_mosadma_decode : Invalid buffer pointers");
    *buf = good;
  }
  EXPECT_EQ(bv_appv1_mosadma_decode(&ctx_, nullptr, &linear_buf_), BV_FAILED);
  EXPECT_EQ(bv_appv1_mosadma_encode(&ctx_, &linear_buf_, nullptr), BV_FAILED);
  EXPECT_EQ(bv_appv1_mosadma_encode(nullptr, &linear_buf_, &mosa_buf_), BV_FAILED);
  // Only the open reached the engine, and no cache was cleaned for the refused calls.
  EXPECT_EQ(engine_.Take(), "open 288x24");
  EXPECT_THAT(engine_.TakeCleans(), testing::IsEmpty());
}

TEST_F(OlderDma, ReportsEachFailureAndCarriesOn) {
  // The order matters: each step runs twice, first with a forced failure and then for real, and
  // its success sets up the next. Encoding needs the open session, and leaving low power mode
  // needs to have entered it.
  const std::pair<std::function<int()>, const char*> steps[] = {
      {[&] { return Open(); }, "bv_appv1_mosadma_open : unable to open the mosadma application"},
      {[&] { return Encode(); }, "bv_appv1_mosadma_encode : unable to encode frame"},
      {[&] { return bv_appv1_mosadma_enter_lpm(&ctx_); }, "enter_lpm : unable to close"},
      {[&] { return bv_appv1_mosadma_exit_lpm(&ctx_); }, "exit_lpm : unable to reopen"},
      {[&] { return Decode(); }, "bv_appv1_mosadma_decode : unable to decode frame"},
  };
  for (const auto& [step, message] : steps) {
    standin::Fail(Call::kAny);
    EXPECT_REFUSED(step(), BV_FAILED, message);
    EXPECT_EQ(step(), BV_OK);
  }
  // The context already exists when this second init fails, and the destructor still expects to
  // close it without error.
  standin::Fail(Call::kAllocate);
  EXPECT_REFUSED(bv_appv1_mosadma_init(&ctx_), BV_FAILED, "Failed to allocate mosadma context\n");
}

}  // namespace
}  // namespace test
