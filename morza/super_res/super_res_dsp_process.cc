// The frame pipeline. A frame takes three stages: it is resolved into a linear frame that the
// algorithm can read, upscaled, and resolved into the caller's output. A stage without a frame does
// nothing.
//
// With latency 1 a call ends the previous frame and begins the next, and one of the outer stages
// runs on a worker beside the algorithm. The two never share a frame, since consecutive calls
// alternate between the working frames, and only one of them ever uses the DMA.
#include "morza/engine/stopwatch.h"
#include "morza/image/plane_ops.h"
#include "morza/runtime/function_ref.h"
#include "morza/super_res/super_res_session.h"
#include "morza/super_res/super_res_thread_group.h"

using namespace bv::super_res;

namespace {

// A stage that runs on a worker. It has ended once its result is read, or this object is gone.
class PostedStage {
 public:
  PostedStage(bv_thread_group_impl_t& group, bv::FunctionRef<int()> stage)
      : group_(group), stage_(stage) {
    thread_exec_mux();
  }
  PostedStage(const PostedStage&) = delete;
  PostedStage& operator=(const PostedStage&) = delete;
  ~PostedStage() { Wait(); }

  int Wait() {
    super_res_thread_group_wait(&group_);
    return result_;
  }

 private:
  void thread_exec_mux() {
    const auto run = [](void* self) {
      auto* posted = static_cast<PostedStage*>(self);
      posted->result_ = posted->stage_();
    };
    const bv_thread_group_task_t task = {run, this};
    BV_REQUIRE(super_res_thread_group_execute(&group_, 1, &task, /*wait=*/false) == SUPER_RES_OK, ,
               "%s: Failed to execute on thread group\n", __func__);
  }

  bv_thread_group_impl_t& group_;
  bv::FunctionRef<int()> stage_;
  int result_ = SUPER_RES_FAILED;  // Stays so if the stage could not be posted.
};

bool IsCompressed(const image_t& image) { return bv::IsCompressed(image.fmt_desc.fmt); }

uint32_t Pair(const super_res_ctx_impl& ctx) {
  return ctx.out_latency == 0 ? 0 : ctx.frame_cnt % SUPER_RES_NUM_WORKING_FRAMES;
}

// The frame that the algorithm reads for `in`. Padding never writes into the caller's. A frame that
// the algorithm cannot take where it lies, for its alignment or for rows too far apart, is copied.
image_t* WorkingInput(super_res_ctx_impl& ctx, image_t* in) {
  if (!in) return nullptr;
  const bool in_place =
      !IsCompressed(*in) && TakesInPlace(ctx.algo_ctx, *in) && !pad_required(&ctx.open_params);
  return in_place ? in : &ctx.in_frames[Pair(ctx)];
}

// The frame that the algorithm writes for `out`.
image_t* WorkingOutput(super_res_ctx_impl& ctx, image_t* out) {
  const bool in_place = !IsCompressed(*out) && ctx.out_limits.Admits(*out);
  return in_place ? out : &ctx.out_frames[Pair(ctx)];
}

int resolve_in_main(super_res_ctx_impl& ctx, const image_t* src, image_t* dst) {
  if (!src || src == dst) return SUPER_RES_OK;
  if (!IsCompressed(*src)) {
    BV_LOG_TRACE("%s: Copying input image for processing\n", __func__);
    BV_TRY_RET(image_planes_copy_to_all(&src->intf, &dst->intf),
               "%s: Unable to copy input frame into scratch, ret: %d\n");
    return SUPER_RES_OK;
  }
  BV_LOG_TRACE("%s: Decoding input\n", __func__);
  const bv::Stopwatch stopwatch;
  const int rc = super_res_dma_decode(&ctx.dma_ctx, src, dst);
  BV_LOG_TRACE("%s: DMA decode cycles: %llu\n", __func__, stopwatch.Cycles());
  BV_TRY_RET(rc, "%s: Failed to decode MOSA input, ret: %d\n");
  return SUPER_RES_OK;
}

int run_algo_main(super_res_ctx_impl& ctx, image_t* in, image_t* out) {
  if (!in) return SUPER_RES_OK;
  BV_LOG_TRACE("%s: Processing input image\n", __func__);
  BV_TRY_RET(pad_required(&ctx.open_params) ? super_res_algo_pad_and_process(&ctx.algo_ctx, in, out)
                                            : super_res_algo_process(&ctx.algo_ctx, in, out),
             "%s: Failed to run algo process, ret: %d\n");
  return SUPER_RES_OK;
}

int resolve_out_main(super_res_ctx_impl& ctx, const image_t* src, image_t* dst) {
  if (!src || src == dst) return SUPER_RES_OK;
  if (!IsCompressed(*dst)) {
    BV_LOG_TRACE("%s: Copying processed output\n", __func__);
    BV_TRY_RET(image_planes_copy_to_all(&src->intf, &dst->intf),
               "%s: Unable to copy into the external output frame, ret: %d\n");
    return SUPER_RES_OK;
  }
  BV_LOG_TRACE("%s: Encoding output\n", __func__);
  const bv::Stopwatch stopwatch;
  const int rc = super_res_dma_encode(&ctx.dma_ctx, src, dst);
  BV_LOG_TRACE("%s: DMA encode cycles: %llu\n", __func__, stopwatch.Cycles());
  BV_TRY_RET(rc, "%s: Failed to encode into MOSA output, ret: %d\n");
  return SUPER_RES_OK;
}

int algo_process_latency_zero(super_res_ctx_impl& ctx, image_t* in, image_t* out) {
  BV_LOG_TRACE("%s\n", __func__);
  if (!in) return SUPER_RES_OK;
  SUPER_RES_SESSION_REQUIRE_ARGS(out);
  image_t* working_in = WorkingInput(ctx, in);
  image_t* working_out = WorkingOutput(ctx, out);
  BV_TRY(resolve_in_main(ctx, in, working_in), "%s: Failed to resolve input\n");
  BV_TRY(run_algo_main(ctx, working_in, working_out), "%s: Failed to run algo\n");
  BV_TRY(resolve_out_main(ctx, working_out, out), "%s: Failed to resolve output\n");
  return SUPER_RES_OK;
}

// Encodes the previous result beside the algorithm's work on this input.
int algo_process_latency_one_out_mosa(super_res_ctx_impl& ctx, image_t* in, image_t* out) {
  BV_REQUIRE(out || !ctx.pending, SUPER_RES_ERR_NULL_ARG,
             "%s: Received NULL output where an output is available to be consumed\n", __func__);
  image_t* working_in = WorkingInput(ctx, in);
  image_t* result = in ? &ctx.out_frames[Pair(ctx)] : nullptr;
  BV_TRY(resolve_in_main(ctx, in, working_in), "%s: Failed to resolve input\n");

  const auto resolve_out = [&] { return resolve_out_main(ctx, ctx.pending, out); };
  PostedStage encode(ctx.encode_tg, resolve_out);
  BV_TRY(run_algo_main(ctx, working_in, result), "%s: Failed to run algo\n");
  BV_TRY(encode.Wait(), "%s: Failed to resolve output\n");
  ctx.pending = result;
  return SUPER_RES_OK;
}

// Decodes or copies this input, which must outlive the call, beside the work on the previous one.
int algo_process_latency_one_out_lin(super_res_ctx_impl& ctx, image_t* in, image_t* out) {
  BV_REQUIRE(out || !ctx.pending, SUPER_RES_ERR_NULL_ARG,
             "%s: Received NULL output where an output is available to be consumed\n", __func__);
  image_t* kept_in = in ? &ctx.in_frames[Pair(ctx)] : nullptr;
  image_t* working_out = ctx.pending ? WorkingOutput(ctx, out) : nullptr;

  const auto resolve_in = [&] { return resolve_in_main(ctx, in, kept_in); };
  PostedStage decode(ctx.decode_tg, resolve_in);
  BV_TRY(run_algo_main(ctx, ctx.pending, working_out), "%s: Failed to run algo\n");
  BV_TRY(resolve_out_main(ctx, working_out, out), "%s: Failed to resolve output\n");
  BV_TRY(decode.Wait(), "%s: Failed to resolve input\n");
  ctx.pending = kept_in;
  return SUPER_RES_OK;
}

int algo_process_latency_one(super_res_ctx_impl& ctx, image_t* in, image_t* out) {
  BV_LOG_TRACE("%s\n", __func__);
  if (!in && !ctx.pending) return SUPER_RES_OK;
  return bv::IsCompressed(ctx.open_params.out.fmt) ? algo_process_latency_one_out_mosa(ctx, in, out)
                                                   : algo_process_latency_one_out_lin(ctx, in, out);
}

int verify_process_inputs(const super_res_open_params_t& params, const image_t* in,
                          const image_t* out, uint32_t latency) {
  BV_REQUIRE(!in || ParamsOf(in->fmt_desc) == params.in, SUPER_RES_ERR_INVALID_INPUT,
             "%s: Input parameters do not match parameters provided during open\n", __func__);
  BV_REQUIRE(!in || bv::IsMapped(*in), SUPER_RES_ERR_INVALID_INPUT,
             "%s: Input image buffer may not be NULL\n", __func__);
  BV_REQUIRE(!out || ParamsOf(out->fmt_desc) == params.out, SUPER_RES_ERR_INVALID_OUTPUT,
             "%s: Output parameters do not match parameters provided during open\n", __func__);
  BV_REQUIRE(!out || bv::IsMapped(*out), SUPER_RES_ERR_INVALID_OUTPUT,
             "%s: Output image buffer may not be NULL\n", __func__);
  BV_REQUIRE(latency <= SUPER_RES_MAX_OUT_LATENCY, SUPER_RES_FAILED,
             "%s: Out latency %lu larger than max allowed %lu\n", __func__, latency,
             SUPER_RES_MAX_OUT_LATENCY);
  return SUPER_RES_OK;
}

}  // namespace

void super_res_reset(super_res_ctx_impl* ctx) {
  BV_LOG_TRACE("%s\n", __func__);
  if (!ctx) return;
  ctx->pending = nullptr;
  ctx->frame_cnt = 0;
}

int super_res_process_main(super_res_ctx_impl* ctx, image_t* in, super_res_roi_params_t region,
                           image_t* out, uint32_t latency) {
  if (!ctx) return SUPER_RES_ERR_NULL_ARG;
  for (int line = 0; line < 3; ++line) BV_LOG_TRACE("#########################################\n");
  BV_LOG_TRACE("%s: %ld\n", __func__, ctx->frame_cnt);
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_OPENED, SUPER_RES_ERR_STATE,
             "%s: Attempting to process from incorrect state\n", __func__);
  BV_REQUIRE(!ctx->lpm, SUPER_RES_ERR_STATE, "%s: Unable to process while in low power mode\n",
             __func__);
  BV_REQUIRE(ctx->frame_cnt == 0 || latency == ctx->out_latency, SUPER_RES_FAILED,
             "%s: Provided out_latency %lu does not match expected out_latency %ld\n", __func__,
             latency, ctx->out_latency);
  ctx->out_latency = latency;
  BV_REQUIRE(!region.roi_en || region.roi, SUPER_RES_ERR_NULL_ARG,
             "ROI split parameters may not be NULL when roi_en is asserted\n");
  if (int rc = verify_process_inputs(ctx->open_params, in, out, latency)) return rc;

  const bool flush = !in && !ctx->pending;
  const bv::Stopwatch stopwatch;
  const int rc = latency == 0 ? algo_process_latency_zero(*ctx, in, out)
                              : algo_process_latency_one(*ctx, in, out);
  BV_LOG_TRACE("%s: algo process time: %llu\n", __func__, stopwatch.Microseconds());
  BV_LOG_TRACE("%s: algo_process cycles: %llu\n", __func__, stopwatch.Cycles());
  if (rc != SUPER_RES_OK) return rc;

  if (flush) {
    super_res_reset(ctx);
  } else {
    ++ctx->frame_cnt;
  }
  return SUPER_RES_OK;
}

int super_res_process(super_res_ctx_impl* ctx, image_t* in, image_t* out, uint32_t latency) {
  return super_res_process_main(ctx, in, {}, out, latency);
}

int super_res_process_roi_split(super_res_ctx_impl* ctx, image_t* in, uint32_t roi_en,
                                const void* roi, image_t* out, uint32_t latency) {
  return super_res_process_main(ctx, in, {roi_en, roi}, out, latency);
}
