// How a session takes on a stream, sleeps and wakes, and lets the stream go.
#include <optional>
#include <span>

#include "morza/runtime/rollback.h"
#include "morza/super_res/super_res_session.h"
#include "morza/super_res/super_res_thread_group.h"

using namespace bv::super_res;

namespace {

// Every member of the shared DMA session must name this same worst case.
constexpr bv::mosadma_app::UsecaseParams kSharedWorstCase =
    bv::dma::Usecase({IMAGE_FMT_P010, IMAGE_FMT_P010_MOSA}, 4096, 4096);

// Only the encode thread is opened with this; the algorithm and decode threads are given 0.
constexpr int32_t kEncodePriorityDelta = -10;

// The format for which the stream needs the DMA, if any.
std::optional<image_fmt_t> MosaFormat(const super_res_open_params_t& params) {
  if (bv::IsCompressed(params.in.fmt)) return params.in.fmt;
  if (bv::IsCompressed(params.out.fmt)) return params.out.fmt;
  return std::nullopt;
}

// What the working frames of a side must meet, since the DMA reads or writes them too.
super_res_limits_t get_joint_limits(image_fmt_t client_fmt, const super_res_limits_t& algo) {
  if (!bv::IsCompressed(client_fmt)) return algo;
  super_res_limits_t dma;
  super_res_dma_get_limits(client_fmt, &dma);
  return bv::Intersection(algo, dma);
}

// Over what lies beyond the buffer's offset.
int InitScratchManager(scratch_mgr_t& mgr, const buf_desc_t& buf) {
  // The offset is checked before it is subtracted: a size of 4096 and an offset of 1024 leave 3072
  // bytes, and an offset past the end would leave no valid length.
  if (!buf.ptr || buf.offset > buf.size) return SUPER_RES_FAILED;
  return scratch_mgr_init(&mgr, static_cast<uint8_t*>(buf.ptr) + buf.offset, buf.size - buf.offset);
}

// Rounds in two units, the width in samples and then the row in bytes, so that the stride meets
// both limits. A P010 width of 1920 that needs no rounding makes 1920 * 2 = 3840 bytes, which
// UpperStride may still raise. The frame keeps its own width and height, and only the storage
// grows.
int get_algo_dma_fmt_desc(const super_res_image_params_t& frame, const super_res_limits_t& limits,
                          image_fmt_desc_t* out) {
  const uint32_t sample_bytes = get_bytes_per_comp_from_image_fmt(frame.fmt);
  BV_REQUIRE(sample_bytes != 0, SUPER_RES_FAILED, "%s: Invalid image fmt: %ld\n", __func__,
             frame.fmt);
  return image_fmt_get_desc_(frame.fmt, frame.width, frame.height,
                             limits.UpperStride(limits.UpperWidth(frame.width) * sample_bytes),
                             limits.UpperHeight(frame.height), IMAGE_LAST_PLANE_PADDED, out);
}

// Lays out all frames of one side alike, from one description and one size. The blocks are parts
// of the borrowed scratch buffer, so a failure halfway has nothing to free: the next open starts a
// new manager over the same buffer.
int open_algo_image_params(std::span<image_t> frames, const super_res_image_params_t& params,
                           const super_res_limits_t& limits, scratch_mgr_t& scratch) {
  image_fmt_desc_t desc = {};
  BV_TRY_RET(get_algo_dma_fmt_desc(params, limits, &desc),
             "%s: Failed to get algo format descriptor, ret: %d\n");
  const uint32_t size = bv::FrameSize(desc);
  for (size_t i = 0; i < frames.size(); ++i) {
    // Aligned by the joint limits too, since the DMA may read or write this block directly.
    void* block = scratch.Alloc(size, limits.addr_alignment);
    BV_REQUIRE(block, SUPER_RES_FAILED, "%s: Failed to advance scratch for algo image %d\n",
               __func__, i);
    const int rc = bv::InitImageAt(&frames[i], desc, block, size);
    BV_REQUIRE(rc == BV_OK, SUPER_RES_FAILED, "%s: Failed to initialize algo image %d, ret: %d\n",
               __func__, i, rc);
  }
  return SUPER_RES_OK;
}

// One use case serves both sides, so it is as large as the largest output.
int open_dma(super_res_ctx_impl& ctx, const super_res_limits_t& out_limits) {
  // Reads the stored parameters, so super_res_open has to copy them first. A stream with two
  // linear sides has no format here and succeeds without touching the DMA.
  const std::optional<image_fmt_t> fmt = MosaFormat(ctx.open_params);
  if (!fmt) return SUPER_RES_OK;
  const buf_desc_t* scratch = &ctx.scratch_grp.descs[SUPER_RES_SCRATCH_DMA];
  const bv::dma::FmtDesc pair = super_res_dma_get_fmt_desc(*fmt);
  const auto request = bv::dma::Usecase(pair, out_limits.max_width, out_limits.max_height);
  if (!ctx.open_params.shared_mosa) return super_res_dma_open(&ctx.dma_ctx, pair, request, scratch);

  // A member may ask for less than the common worst case, but not for more in either direction: a
  // maximum of 4096x2304 is let through, one of 4608x2592 is refused.
  BV_REQUIRE(request.width <= kSharedWorstCase.width && request.height <= kSharedWorstCase.height,
             SUPER_RES_FAILED,
             "%s: Failed to open dma for shared session, requested resolution %lux%lu exceeds the "
             "maximum allowed resolution %dx%d\n",
             __func__, request.width, request.height, kSharedWorstCase.width,
             kSharedWorstCase.height);
  BV_LOG_TRACE("%s: Enabling shared Mosadma\n", __func__);
  return super_res_dma_open_shared(&ctx.dma_ctx, pair, kSharedWorstCase, request, scratch);
}

// A failure is logged and goes no further, since the callers are already letting the stream go.
void close_dma(super_res_ctx_impl& ctx) {
  if (!MosaFormat(ctx.open_params)) return;
  const int rc = super_res_dma_close(&ctx.dma_ctx);
  BV_REQUIRE(rc == SUPER_RES_OK, , "%s: Failed to close mosadma app usecase, ret: %d\n", __func__,
             rc);
}

// The stack comes from the same buffer as the working frames, so that memory must stay in place
// until the group is destroyed.
int open_thread(bv_thread_group_impl_t& group, scratch_mgr_t& scratch, int32_t priority_delta) {
  void* stack = scratch.Alloc(SUPER_RES_STAGE_STACK_BYTES, BV_THREAD_STACK_ALIGN);
  BV_REQUIRE(stack, SUPER_RES_FAILED, "%s: Failed to advance scratch for algo thread\n", __func__);
  return super_res_thread_group_init(&group, 1, priority_delta, stack, SUPER_RES_STAGE_STACK_BYTES);
}

// A group that was never started is empty, and stays so.
void close_threads(super_res_ctx_impl& ctx) {
  // May run after only some of the threads were started. They end in the reverse order of their
  // start.
  super_res_thread_group_destroy(&ctx.encode_tg);
  super_res_thread_group_destroy(&ctx.decode_tg);
  super_res_thread_group_destroy(&ctx.algo_tg);
}

}  // namespace

// Takes the stream on in steps that build on each other: checks, limits, working frames,
// algorithm, DMA, threads. What scratch alone does not cover has a rollback, and the state moves
// to OPENED only after the last step that can fail, so a refused open can be tried again.
int super_res_open(super_res_ctx_impl* ctx, const super_res_open_params_t* params) {
  BV_LOG_TRACE("%s\n", __func__);
  SUPER_RES_SESSION_REQUIRE_ARGS(ctx && params);
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_SCRATCH_SET, SUPER_RES_ERR_STATE,
             "%s: Attempting to open SuperRes from incorrect state\n", __func__);
  if (int rc = verify_open_params(*ctx, *params, /*log=*/true)) return rc;
  // Stored before open_dma, which finds the stream's formats here, as does close_dma when the
  // rollback runs.
  ctx->open_params = *params;

  const super_res_algo_open_params_t algo = get_algo_open_params(*params);
  super_res_algo_get_in_limits(&ctx->algo_ctx, algo.in.fmt, &ctx->in_limits);
  super_res_algo_get_out_limits(&ctx->algo_ctx, algo.out.fmt, &ctx->out_limits);
  // The context keeps the algorithm's own limits. The joint ones are needed only here, to lay out
  // the working frames and to size the DMA use case.
  const super_res_limits_t joint_in = get_joint_limits(params->in.fmt, ctx->in_limits);
  const super_res_limits_t joint_out = get_joint_limits(params->out.fmt, ctx->out_limits);
  super_res_limits_log(&ctx->in_limits, "super_res_open algo_limits_in");
  super_res_limits_log(&ctx->out_limits, "super_res_open algo_limits_out");
  super_res_limits_log(&joint_in, "super_res_open joint_limits_in");
  super_res_limits_log(&joint_out, "super_res_open joint_limits_out");

  const buf_desc_t* bufs = ctx->scratch_grp.descs;
  // One manager serves the whole open, so the input frames, the output frames and the three stacks
  // follow one another in this buffer without overlapping.
  scratch_mgr_t scratch;
  BV_TRY_RET(InitScratchManager(scratch, bufs[SUPER_RES_SCRATCH_FRAMES]),
             "%s: Failed to initialize scratch manager, ret: %d\n");
  BV_TRY_RET(open_algo_image_params(ctx->in_frames, algo.in, joint_in, scratch),
             "%s: Failed to open algo image in params, ret: %d\n");
  BV_TRY_RET(open_algo_image_params(ctx->out_frames, algo.out, joint_out, scratch),
             "%s: Failed to open algo image out params, ret: %d\n");

  BV_TRY_RET(super_res_algo_open(&ctx->algo_ctx, &algo, &bufs[SUPER_RES_SCRATCH_ALGO]),
             "%s: Failed to open algo context, ret: %d\n");
  bv::Rollback undo_algo([&] { super_res_algo_close(&ctx->algo_ctx); });
  BV_TRY_RET(open_dma(*ctx, joint_out), "%s: Failed to open dma context, ret: %d\n");
  bv::Rollback undo_dma([&] { close_dma(*ctx); });

  // Registered before the first thread, unlike the two above, so that a failure of the second or
  // third also ends those already started. The rollbacks run in reverse: threads, DMA, algorithm.
  bv::Rollback undo_threads([&] { close_threads(*ctx); });
  BV_TRY_RET(open_thread(ctx->algo_tg, scratch, 0),
             "%s: Failed to initialize algo thread, ret: %d\n");
  BV_TRY_RET(open_thread(ctx->decode_tg, scratch, 0),
             "%s: Failed to initialize dma decode thread, ret: %d\n");
  BV_TRY_RET(open_thread(ctx->encode_tg, scratch, kEncodePriorityDelta),
             "%s: Failed to initialize dma encode thread, ret: %d\n");

  undo_threads.Dismiss();
  undo_dma.Dismiss();
  undo_algo.Dismiss();
  ctx->state = SUPER_RES_STATE_OPENED;
  super_res_reset(ctx);
  return SUPER_RES_OK;
}

int super_res_close(super_res_ctx_impl* ctx) {
  BV_LOG_TRACE("%s\n", __func__);
  SUPER_RES_SESSION_REQUIRE_ARGS(ctx);
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_OPENED, SUPER_RES_ERR_STATE,
             "%s: Attempting to close SuperRes from incorrect state\n", __func__);
  // The threads go first, so that none is left to use the DMA or the algorithm when those are
  // closed.
  close_threads(*ctx);
  // A sleeping use case holds no engine session. The next one replaces it, or term frees it.
  if (!ctx->lpm) close_dma(*ctx);
  ctx->lpm = false;
  super_res_algo_close(&ctx->algo_ctx);
  ctx->state = SUPER_RES_STATE_SCRATCH_SET;
  return SUPER_RES_OK;
}

int super_res_enter_lpm(super_res_ctx_impl* ctx) {
  if (!ctx) return SUPER_RES_ERR_NULL_ARG;
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_OPENED, SUPER_RES_ERR_STATE,
             "%s: Attempting to enter low power mode from an incorrect state\n", __func__);
  // A stream without a compressed side has no use case to put to sleep and changes only the flag.
  // A repeated call finds the flag set and leaves the DMA alone. If the DMA fails to sleep, the
  // flag stays clear and frames are still accepted.
  if (!ctx->lpm && MosaFormat(ctx->open_params)) {
    BV_TRY_RET(super_res_dma_enter_lpm(&ctx->dma_ctx),
               "%s: Failed to enter DMA low power mode, ret: %d\n");
  }
  ctx->lpm = true;
  return SUPER_RES_OK;
}

int super_res_exit_lpm(super_res_ctx_impl* ctx) {
  if (!ctx) return SUPER_RES_ERR_NULL_ARG;
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_OPENED, SUPER_RES_ERR_STATE,
             "%s: Attempting to exit low power mode from an incorrect state\n", __func__);
  // Mirrors the entry: if waking fails, the flag stays set, so frames remain refused and the call
  // can be repeated.
  if (ctx->lpm && MosaFormat(ctx->open_params)) {
    BV_TRY_RET(super_res_dma_exit_lpm(&ctx->dma_ctx),
               "%s: Failed to exit DMA low power mode, ret: %d\n");
  }
  ctx->lpm = false;
  return SUPER_RES_OK;
}

int super_res_decode_image(super_res_ctx_impl* ctx, const image_t* src, image_t* dst) {
  if (!ctx || !src || !dst) return SUPER_RES_ERR_NULL_ARG;
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_OPENED, SUPER_RES_ERR_STATE,
             "%s: Attempting to decode from incorrect state\n", __func__);
  BV_REQUIRE(!ctx->lpm, SUPER_RES_ERR_STATE, "%s: Unable to decode while in low power mode\n",
             __func__);
  return super_res_dma_decode(&ctx->dma_ctx, src, dst);
}
