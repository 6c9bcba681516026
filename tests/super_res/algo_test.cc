// The algorithm on its own, where it sees what a session never hands it.
#include "morza/super_res/super_res_algo.h"
#include "tests/super_res/model.h"

namespace {

using test::Frame;

constexpr super_res_image_params_t kIn = {IMAGE_FMT_NV12, 64, 32}, kOut = {IMAGE_FMT_NV12, 128, 64};
constexpr super_res_algo_open_params_t kBy2 = {.in = kIn, .out = kOut};

// The scratch size is read from the prepared context, so the buffer is made last. As a member it
// goes after the destructor body has run, so the memory is still there while the context is
// destroyed.
class Algo : public testing::Test {
 protected:
  Algo() {
    EXPECT_EQ(super_res_algo_init(&ctx), SUPER_RES_OK);
    EXPECT_EQ(super_res_algo_prepare(&ctx), SUPER_RES_OK);
    uint32_t size = 0;
    EXPECT_EQ(super_res_algo_get_scratch_size(&ctx, &size), SUPER_RES_OK);
    scratch = buffer.emplace(size).ByAddress();
  }
  ~Algo() override { super_res_algo_destroy(&ctx); }

  super_res_algo_ctx_t ctx;
  std::optional<test::Buffer> buffer;
  buf_desc_t scratch;
};

TEST_F(Algo, NeedsScratchAndWorkersOnlyToUpscale) {
  // One byte less than the reported size is already refused.
  --scratch.size;
  EXPECT_REFUSED(super_res_algo_open(&ctx, &kBy2, &scratch), SUPER_RES_FAILED, "invalid scratch");
  ++scratch.size;
  // 63 to 126 is still a factor of 2, so what fails is the odd width, which cannot be halved for
  // chroma.
  const super_res_algo_open_params_t odd = {.in = {kIn.fmt, 63, 32}, .out = {kIn.fmt, 126, 64}};
  EXPECT_REFUSED(super_res_algo_open(&ctx, &odd, &scratch), SUPER_RES_FAILED,
                 "Failed to get input downshited format descriptor");
  standin::SetVectorContexts(0);
  EXPECT_REFUSED(super_res_algo_open(&ctx, &kBy2, &scratch), SUPER_RES_FAILED,
                 "Unable to run using any available threads");
  // Equal input and output sizes open without scratch, and while there are still no vector
  // contexts.
  const super_res_algo_open_params_t copy = {.in = kIn, .out = kIn};
  EXPECT_EQ(super_res_algo_open(&ctx, &copy, nullptr), SUPER_RES_OK);
}

TEST_F(Algo, RefusesAnActiveAreaBeyondTheInput) {
  for (const super_res_image_params_t& out : {kIn, kOut}) {
    super_res_algo_open_params_t params = {true, kIn, kIn, out};
    EXPECT_TRUE(super_res_algo_query_open_params_supported(&ctx, &params));
    ++params.active.width;
    EXPECT_FALSE(super_res_algo_query_open_params_supported(&ctx, &params));
  }
}

TEST_F(Algo, RefusesFramesThatTheKernelsCannotTake) {
  ASSERT_EQ(super_res_algo_open(&ctx, &kBy2, &scratch), SUPER_RES_OK);
  Frame in(kIn.fmt, 64, 32), tight(kIn.fmt, 64, 32, /*stride_align=*/64), out(kIn.fmt, 128, 64);
  const auto process = [&](Frame& from) {
    return super_res_algo_process(&ctx, from.image(), out.image());
  };
  // `out` is 128 × 64 where 64 × 32 was opened. It has to stand in as an input before the loop
  // below spoils its pointer.
  EXPECT_REFUSED(process(out), SUPER_RES_FAILED, "Input parameters do not match");
  EXPECT_REFUSED(process(tight), SUPER_RES_FAILED, "Received unaligned image stride 64");
  // The stream was opened without an active area, so there is nothing to pad from.
  EXPECT_REFUSED(super_res_algo_pad_and_process(&ctx, in.image(), out.image()), SUPER_RES_FAILED,
                 "Invalid padding parameters provided");
  for (uint8_t* address : {out.buffer().data() + 64, static_cast<uint8_t*>(nullptr)}) {
    out.image()->buf_desc->ptr = address;
    EXPECT_REFUSED(process(in), SUPER_RES_FAILED, "Received unaligned image ptr");
  }
}

// The models here read only luma, so no output frame would show a fault in the rest of the tensor.
TEST_F(Algo, ShowsTheNetworkYuvWithinABorderWithinZeros) {
  for (const image_fmt_t fmt : {IMAGE_FMT_NV12, IMAGE_FMT_NV21, IMAGE_FMT_P010}) {
    Frame in(fmt, 64, 32), out(fmt, 192, 96);
    test::FillRandom(in.buffer().bytes(), fmt);
    Frame in_8b(IMAGE_FMT_NV12, 64, 32), doubled(IMAGE_FMT_NV12, 128, 64);
    const uint32_t size = fmt == IMAGE_FMT_P010 ? 2 : 1;
    for (uint32_t y = 0; y < 48; ++y) {  // The chroma rows follow the luma's.
      // Takes the high byte of a little-endian sample: for x = 1 that is byte 3 in P010 and byte 1
      // in the 8-bit formats.
      for (uint32_t x = 0; x < 64; ++x) in_8b.Row(0, y)[x] = in.Row(0, y)[(x + 1) * size - 1];
    }
    // Doubling the 32 × 16 chroma plane gives 64 × 32, one chroma pair for each input pixel,
    // although the stream itself scales by 3.
    test::UpscalePlane(in_8b, doubled, 1);

    // The scratch starts out random, so that zeros in the tensor must have been written and are
    // not left over.
    test::FillRandom(buffer->bytes().first(2 << 20), 0);
    const super_res_algo_open_params_t params = {.in = {fmt, 64, 32}, .out = {fmt, 192, 96}};
    ASSERT_EQ(super_res_algo_open(&ctx, &params, &scratch), SUPER_RES_OK);
    ASSERT_EQ(super_res_algo_process(&ctx, in.image(), out.image()), SUPER_RES_OK);

    const image_tensor_t& tensor = ctx.in_tensor;
    std::vector<uint8_t> expected(tensor.stride * tensor.desc.shape.height);
    // NV21 stores V before U, so U is at offset 1 there and at 0 in the other formats.
    const uint32_t u = fmt == IMAGE_FMT_NV21;
    for (uint32_t y = 0; y < 32 + 10; ++y) {
      for (uint32_t x = 0; x < 64 + 10; ++x) {
        // Past the picture its last row and column are repeated for 10 more pixels, so x = 70
        // reads column 63. What lies beyond that stays zero in `expected`.
        const uint32_t row = std::min(y, 31u), column = std::min(x, 63u);
        uint8_t* pixel = &expected[y * tensor.stride + 3 * x];
        pixel[0] = in_8b.Row(0, row)[column];
        pixel[1] = doubled.Row(1, row)[2 * column + u];
        pixel[2] = doubled.Row(1, row)[2 * column + 1 - u];
      }
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), tensor.data)) << "format " << fmt;
    ASSERT_EQ(super_res_algo_close(&ctx), SUPER_RES_OK);
  }
}

}  // namespace
