// The session from open to close.
#include "morza/engine/stopwatch.h"
#include "morza/image/plane_ops.h"
#include "morza/runtime/rollback.h"
#include "morza/vqa/vqa_ctx.h"

using vqa::Enter;

namespace {

// Reads the stored stream, so it means something only once vqa_open has set `ctx.stream`.
bool Decodes(const vqa_ctx& ctx) { return bv::IsCompressed(ctx.stream.fmt); }

// What the algorithm's input frame must comply with, for the DMA too if that writes it.
vqa_limits_t LayoutLimits(const vqa_ctx& ctx) {
  // No DMA touches a linear stream's frame, so the algorithm's limits suffice.
  if (!Decodes(ctx)) return ctx.limits;
  vqa_limits_t dma;
  // Not relaxed, unlike the limits that clients see: here the DMA writes a linear frame, and its
  // alignments must hold.
  vqa_dma_get_limits(&ctx.dma, ctx.stream.fmt, /*relaxed=*/false, &dma);
  return bv::Intersection(ctx.limits, dma);
}

// Describes the stream's linear picture in planes that have room for its size rounded up to the
// limits. So the one descriptor serves both the algorithm and the DMA.
int GetAlgoFmtDesc(const vqa_open_params_t& stream, const vqa_limits_t& limits,
                   image_fmt_desc_t* out) {
  const uint32_t width = limits.UpperWidth(stream.width);
  const uint32_t height = limits.UpperHeight(stream.height);
  // Rounding up may push a size past the maximum, so the rounded size is what gets tested.
  BV_REQUIRE(limits.AdmitsSize(width, height), VQA_ERR_INVALID_CONFIG,
             "%s: Failed to get compliant resolution\n", __func__);

  const image_fmt_t linear = bv::dma::LinearTwin(stream.fmt);
  // A P010 sample takes two bytes: a width of 1920 needs 3840 bytes a row before the stride is
  // aligned.
  const uint32_t stride = limits.UpperStride(width * (linear == IMAGE_FMT_P010 ? 2 : 1));
  // The DMA writes whole tiles, also where the picture ends inside a row of them.
  const uint32_t scanlines =
      bv::IsCompressed(stream.fmt)
          ? bv::RoundUp(height, bv::dma::JointLimits({stream.fmt}).second.scanline_alignment)
          : height;
  // The descriptor keeps the stream's own width and height; the rounding shows only in stride and
  // scanlines. The padding is thus never taken for picture.
  const int rc = image_fmt_get_desc_(linear, stream.width, stream.height, stride, scanlines,
                                     IMAGE_LAST_PLANE_PADDED, out);
  return rc == BV_OK ? VQA_OK : VQA_ERR_UNSUPPORTED_FMT;
}

int OpenAlgoImageParams(vqa_ctx& ctx, vqa_scratch_mgr_t* scratch) {
  const vqa_limits_t limits = LayoutLimits(ctx);
  image_fmt_desc_t desc;
  BV_TRY_RET(GetAlgoFmtDesc(ctx.stream, limits, &desc),
             "%s: Failed to get algo format descriptor, ret: %d\n");
  const uint32_t size = image_fmt_desc_get_total_plane_size(&desc);
  // The block comes out of the VQA_SCRATCH_ALGO_IN_IMAGE buffer, whose size was budgeted with
  // slack for this alignment.
  void* block = vqa_scratch_mgr_alloc(scratch, size, limits.addr_alignment);
  BV_REQUIRE(block, VQA_ERR_NO_MEMORY, "%s: Failed to advance scratch for algo image\n", __func__);
  BV_TRY_AS(bv::InitImageAt(&ctx.algo_in_image, desc, block, size), VQA_FAILED,
            "%s: Failed to initialize algo image ret: %d\n");
  return VQA_OK;
}

// Must follow OpenAlgoImageParams, because it hands the format of `algo_in_image` to the DMA.
int OpenDMA(vqa_ctx& ctx) {
  const buf_desc_t& buffer = ctx.scratch_grp.descs[VQA_SCRATCH_DMA];
  uint32_t size = 0;
  vqa_dma_get_scratch_size(&ctx.dma, &size);
  if (!vqa::HasScratch(__func__, buffer.ptr, buffer.size, size)) return VQA_ERR_SCRATCH;
  vqa_scratch_mgr_t scratch = {static_cast<uint8_t*>(buffer.ptr), buffer.size};
  return vqa_dma_open(&ctx.dma, &ctx.algo_in_image.fmt_desc, ctx.stream.fmt, &scratch);
}

int ValidateProcessInOutParams(vqa_ctx& ctx, const image_fmt_desc_t& in) {
  // Tells a format that no session takes from one that this session wasn't opened for. In an NV12
  // session a P010 frame gets past this test and gives VQA_ERR_FMT_MISMATCH below.
  BV_REQUIRE(vqa_query_in_fmt_supported(&ctx, in.fmt), VQA_ERR_UNSUPPORTED_FMT,
             "%s: Received invalid input image fmt: %ld\n", __func__, in.fmt);
  if (in.fmt != ctx.stream.fmt) {
    vqa::LogFormatMismatch(__func__, in.fmt, ctx.stream.fmt);
    return VQA_ERR_FMT_MISMATCH;
  }
  // Width and height must match exactly: a 1080 × 1920 frame is refused by a 1920 × 1080 session.
  BV_REQUIRE(in.width == ctx.stream.width && in.height == ctx.stream.height, VQA_ERR_RES_MISMATCH,
             "%s: Received invalid input image resolution: %lux%lu, expects: %lux%lu\n", __func__,
             in.width, in.height, ctx.stream.width, ctx.stream.height);
  return VQA_OK;
}

// Fails also for a buffer with neither an address nor a file descriptor, which the mapping lets by.
int MapInput(const image_t& in) {
  if (int rc = buf_desc_map(in.buf_desc)) return rc;
  return bv::IsMapped(in) ? BV_OK : BV_FAILED;
}

// Returns the image that the algorithm reads, or null on failure.
const image_t* PrepareAlgoIn(vqa_ctx& ctx, const image_t& in) {
  // A compressed frame is always decoded into `algo_in_image`, overwriting the frame before it.
  if (Decodes(ctx)) {
    const bv::Stopwatch decoding;
    const int rc = vqa_dma_decode(&ctx.dma, &in, &ctx.algo_in_image);
    BV_LOG_TIMING(decoding, "MOSA DMA decode");
    BV_REQUIRE(rc == VQA_OK, nullptr, "%s: Failed to decode MOSA input, ret: %d\n", __func__, rc);
    BV_LOG_TRACE("%s: Input decoded\n", __func__);
    return &ctx.algo_in_image;
  }
  // A linear frame within the algorithm's limits is read where it lies, which saves a copy. Any
  // other is copied into `algo_in_image`, whose layout was chosen at the open to comply.
  if (ctx.limits.Admits(in)) return &in;

  BV_LOG_TRACE("%s: Copying input image for processing\n", __func__);
  BV_TRY_AS(image_planes_copy_to_all(&in.intf, &ctx.algo_in_image.intf), nullptr,
            "%s: Unable to copy input frame into algo input frame in scratch, ret: %d\n");
  return &ctx.algo_in_image;
}

}  // namespace

int vqa_open(vqa_ctx* ctx, const vqa_open_params_t* params) {
  if (int rc = Enter(__func__, ctx, VQA_STATE_SCRATCH_SET, params)) return rc;
  BV_REQUIRE(vqa_query_open_params_supported(ctx, params), VQA_FAILED,
             "%s: Unsupported open parameters\n", __func__);
  // Stored before anything is opened, because the helpers below read the stream and the limits
  // from the context. If the open fails, the state still bars their use, and the next open
  // overwrites them.
  ctx->stream = *params;
  const vqa_algo_open_params_t linear = vqa::LinearStream(*params);
  vqa_algo_get_in_limits(&ctx->algo_ctx, linear.fmt, &ctx->limits);

  const buf_desc_t& frame_buffer = ctx->scratch_grp.descs[VQA_SCRATCH_ALGO_IN_IMAGE];
  vqa_scratch_mgr_t scratch;
  BV_TRY_RET(vqa_scratch_mgr_init(&scratch, frame_buffer.ptr, frame_buffer.size),
             "%s: Failed to initialize scratch manager, ret: %d\n");
  BV_TRY_RET(OpenAlgoImageParams(*ctx, &scratch),
             "%s: Failed to open algo image in params, ret: %d\n");
  // The rollbacks undo in reverse, closing the algorithm before the image goes. The DMA opens last
  // and so needs none.
  bv::Rollback destroy_image([&] { image_destroy(&ctx->algo_in_image); });
  BV_TRY_RET(vqa_algo_open(&ctx->algo_ctx, &linear, &ctx->scratch_grp.descs[VQA_SCRATCH_ALGO]),
             "%s: Failed to open algo context, ret: %d\n");
  bv::Rollback close_algo([&] { vqa_algo_close(&ctx->algo_ctx); });
  if (Decodes(*ctx)) BV_TRY_RET(OpenDMA(*ctx), "%s: Failed to open dma context, ret: %d\n");
  close_algo.Dismiss();
  destroy_image.Dismiss();

  ctx->lpm = false;
  ctx->state = VQA_STATE_OPENED;
  return VQA_OK;
}

int vqa_close(vqa_ctx* ctx) {
  if (int rc = Enter(__func__, ctx, VQA_STATE_OPENED)) return rc;
  // Has to come first: vqa_exit_lpm demands VQA_STATE_OPENED and a use case that is still open. At
  // this point nothing has been torn down, so a failed close can be repeated.
  BV_TRY(vqa_exit_lpm(ctx), "%s: Failed to exit low power mode\n");
  image_destroy(&ctx->algo_in_image);
  vqa_algo_close(&ctx->algo_ctx);
  // A use case that fails to close is closed again by the next open, or by the term.
  if (Decodes(*ctx)) vqa_dma_close(&ctx->dma);
  ctx->state = VQA_STATE_SCRATCH_SET;
  return VQA_OK;
}

int vqa_process(vqa_ctx* ctx, image_t* in, vqa_algo_postproc_output_t* out) {
  if (int rc = Enter(__func__, ctx, VQA_STATE_OPENED, in, out)) return rc;
  // Looks only at the descriptor, so a wrong frame is refused before it is mapped and there is
  // nothing to undo.
  if (int rc = ValidateProcessInOutParams(*ctx, in->fmt_desc)) return rc;
  BV_REQUIRE(!ctx->lpm, VQA_ERR_STATE, "%s: Unable to process while in low power mode\n", __func__);
  BV_TRY_AS(MapInput(*in), VQA_ERR_NO_MEMORY, "%s: Unable to map input, ret: %d\n");

  const image_t* frame = PrepareAlgoIn(*ctx, *in);
  // A null frame doesn't return at once, because the input is mapped by now and must still reach
  // the unmap below.
  const int result = frame ? vqa_algo_process(&ctx->algo_ctx, frame, out) : VQA_FAILED;
  // Only logged: the frame has already been assessed, and the result stands.
  if (buf_desc_unmap(in->buf_desc) != BV_OK) {
    BV_LOG_ERROR("%s: Unable to unmap input image buf\n", __func__);
  }
  return result;
}

void vqa_reset(vqa_ctx* ctx) {
  vqa::TraceEntry(__func__);
  if (ctx && ctx->state == VQA_STATE_OPENED) vqa_algo_reset(&ctx->algo_ctx);
}

int vqa_enter_lpm(vqa_ctx* ctx) {
  if (int rc = Enter(__func__, ctx, VQA_STATE_OPENED)) return rc;
  if (ctx->lpm) return VQA_OK;
  // A linear stream has no use case to put to sleep, so only the flag changes. With a DMA the flag
  // is set after it has obeyed, so a failure leaves the session awake.
  BV_REQUIRE(!Decodes(*ctx) || vqa_dma_enter_lpm(&ctx->dma) == VQA_OK, VQA_FAILED,
             "%s: Failed to enter DMA low power mode\n", __func__);
  ctx->lpm = true;
  return VQA_OK;
}

int vqa_exit_lpm(vqa_ctx* ctx) {
  if (int rc = Enter(__func__, ctx, VQA_STATE_OPENED)) return rc;
  // Lets vqa_close call this without asking whether the session sleeps.
  if (!ctx->lpm) return VQA_OK;
  BV_REQUIRE(!Decodes(*ctx) || vqa_dma_exit_lpm(&ctx->dma) == VQA_OK, VQA_FAILED,
             "%s: Failed to exit DMA low power mode\n", __func__);
  // Cleared only once the DMA is awake, since vqa_process relies on the flag before it decodes.
  ctx->lpm = false;
  return VQA_OK;
}
