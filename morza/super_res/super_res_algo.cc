// The algorithm's life outside a stream: models, queries and controls.
#include "morza/super_res/super_res_algo.h"

#include <algorithm>

#include "morza/engine/stopwatch.h"
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "morza/super_res/super_res_checks.h"

using namespace bv::super_res;

namespace {

// The network's limits, and the alignment that the vector kernels need.
void GetLimits(const super_res_algo_ctx_t* ctx, image_fmt_t fmt,
               decltype(&super_res_nn_get_in_limits) get_network_limits, super_res_limits_t* out) {
  if (!out) return;
  *out = bv::kNullLimits;
  if (!super_res_algo_query_in_fmt_supported(ctx, fmt)) return;
  get_network_limits(&ctx->nn, out);
  out->addr_alignment = std::max(out->addr_alignment, bv::kVectorBytes);
  out->stride_alignment = std::max(out->stride_alignment, bv::kVectorBytes);
}

// The narrowest stride of the luma that is packed for `in`: that of the 8-bit working frame of a
// 10-bit input, or else the input's own, which is at least its width and at the limits' alignment.
// A copy of the input into a working frame has it too.
uint64_t PackedStride(const super_res_limits_t& in_limits, const super_res_image_params_t& in) {
  const bool is_10b = get_bitwidth_from_image_fmt(in.fmt) == 10;
  return is_10b ? DownshiftedStride(in.width) : bv::RoundUp(in.width, in_limits.stride_alignment);
}

bool query_in_out_res_upscale_supported(const super_res_algo_ctx_t& ctx,
                                        const super_res_algo_open_params_t& params,
                                        const super_res_limits_t& in_limits) {
  const super_res_image_params_t &in = params.in, &out = params.out;
  const std::optional<scale_factor_t> factor = FactorOf(in, out);
  if (!factor || !bv::IsMultiple(in.width, InputAlignment(*factor)) ||
      !bv::IsMultiple(in.height, InputAlignment(*factor))) {
    return false;
  }
  BV_REQUIRE(get_bitwidth_from_image_fmt(in.fmt) != 10 || factor->denom == 1, false,
             "%s: Bitwidth 10 is not supported for non-integer scale factors\n", __func__);
  // Every frame of the stream would be refused.
  const uint64_t stride = PackedStride(in_limits, in);
  BV_REQUIRE(stride <= kUvMaxStride, false,
             "%s: Input width %lu needs a stride of %llu, which exceeds the maximum allowed %lu "
             "for an upscale\n",
             __func__, in.width, stride, kUvMaxStride);
  const super_res_nn_open_params_t network_params = NetworkParamsOf(params);
  return image_plane_upscale_bilinear_query_in_out_res_supported(in.width, in.height, out.width,
                                                                 out.height) &&
         super_res_nn_query_open_params_supported(&ctx.nn, &network_params);
}

}  // namespace

int super_res_algo_init(super_res_algo_ctx_t* ctx) {
  const bv::Stopwatch stopwatch;
  SUPER_RES_REQUIRE_ARGS(ctx);
  *ctx = {.state = SUPER_RES_STATE_INIT, .nn = {.state = SUPER_RES_NN_STATE_DESTROYED}};
  if (int rc = super_res_post_proc_get_default_ctrls(&ctx->post_proc_ctrls)) return rc;
  if (int rc = super_res_nn_init(&ctx->nn)) return rc;
  BV_LOG_CYCLES(stopwatch);
  return SUPER_RES_OK;
}

void super_res_algo_destroy(super_res_algo_ctx_t* ctx) {
  const bv::Stopwatch stopwatch;
  if (!ctx) return;
  if (ctx->state == SUPER_RES_STATE_OPENED && super_res_algo_close(ctx) != SUPER_RES_OK) {
    BV_LOG_ERROR("%s: Failed to close SuperRes session\n", __func__);
  }
  if (ctx->state == SUPER_RES_STATE_SCRATCH_SET && super_res_algo_unprepare(ctx) != SUPER_RES_OK) {
    BV_LOG_ERROR("%s: Failed to unprepare SuperRes session\n", __func__);
  }
  super_res_nn_destroy(&ctx->nn);
  BV_LOG_CYCLES(stopwatch);
}

int super_res_algo_prepare(super_res_algo_ctx_t* ctx) {
  const bv::Stopwatch stopwatch;
  SUPER_RES_REQUIRE_ARGS(ctx);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_STATE_INIT, "prepare", ctx->state);
  BV_TRY(super_res_nn_load_modules(&ctx->nn), "%s: Failed to load nn modules\n");
  ctx->state = SUPER_RES_STATE_SCRATCH_SET;
  BV_LOG_CYCLES(stopwatch);
  return SUPER_RES_OK;
}

int super_res_algo_unprepare(super_res_algo_ctx_t* ctx) {
  const bv::Stopwatch stopwatch;
  SUPER_RES_REQUIRE_ARGS(ctx);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_STATE_SCRATCH_SET, "unprepare", ctx->state);
  BV_TRY(super_res_nn_unload_modules(&ctx->nn), "%s: Failed to unload nn modules\n");
  ctx->state = SUPER_RES_STATE_INIT;
  BV_LOG_CYCLES(stopwatch);
  return SUPER_RES_OK;
}

bool super_res_algo_query_in_fmt_supported(const super_res_algo_ctx_t* ctx, image_fmt_t fmt) {
  return IsLive(ctx) && bv::IsYuv420(fmt);
}

bool super_res_algo_query_out_fmt_supported(const super_res_algo_ctx_t* ctx, image_fmt_t fmt) {
  return super_res_algo_query_in_fmt_supported(ctx, fmt);
}

bool super_res_algo_query_open_params_supported(const super_res_algo_ctx_t* ctx,
                                                const super_res_algo_open_params_t* params) {
  if (!params) return false;
  const super_res_image_params_t &active = params->active, &in = params->in, &out = params->out;
  if (!super_res_algo_query_in_fmt_supported(ctx, in.fmt) || out.fmt != in.fmt) return false;
  if (params->pad_en && (active.fmt != in.fmt || !FitsInside(active, in))) return false;

  super_res_limits_t in_limits, out_limits;
  super_res_algo_get_in_limits(ctx, in.fmt, &in_limits);
  super_res_algo_get_out_limits(ctx, out.fmt, &out_limits);
  return in_limits.AdmitsSize(in.width, in.height) &&
         out_limits.AdmitsSize(out.width, out.height) &&
         (SameSize(in, out) || query_in_out_res_upscale_supported(*ctx, *params, in_limits));
}

void super_res_algo_get_in_limits(const super_res_algo_ctx_t* ctx, image_fmt_t fmt,
                                  super_res_limits_t* out) {
  GetLimits(ctx, fmt, super_res_nn_get_in_limits, out);
}

void super_res_algo_get_out_limits(const super_res_algo_ctx_t* ctx, image_fmt_t fmt,
                                   super_res_limits_t* out) {
  GetLimits(ctx, fmt, super_res_nn_get_out_limits, out);
}

void super_res_algo_get_worst_case_in_limits(const super_res_algo_ctx_t* ctx,
                                             super_res_limits_t* out) {
  super_res_algo_get_in_limits(ctx, IMAGE_FMT_NV12, out);
}

void super_res_algo_get_worst_case_out_limits(const super_res_algo_ctx_t* ctx,
                                              super_res_limits_t* out) {
  super_res_algo_get_out_limits(ctx, IMAGE_FMT_NV12, out);
}

int super_res_algo_get_default_ctrls(const super_res_algo_ctx_t* ctx, super_res_ctrls_t* out) {
  SUPER_RES_REQUIRE_ARGS(ctx && out);
  SUPER_RES_REQUIRE_STATE(IsLive(ctx), "get controls", ctx->state);
  if (int rc = super_res_nn_get_default_ctrls(&ctx->nn, &out->nn)) return rc;
  return super_res_post_proc_get_default_ctrls(&out->post_proc);
}

int super_res_algo_ctrls_get_limits(const super_res_algo_ctx_t* ctx,
                                    super_res_ctrls_limits_t* out) {
  SUPER_RES_REQUIRE_ARGS(ctx && out);
  SUPER_RES_REQUIRE_STATE(IsLive(ctx), "get control limits", ctx->state);
  if (int rc = super_res_nn_ctrls_get_limits(&ctx->nn, &out->nn)) return rc;
  return super_res_post_proc_ctrls_get_limits(&out->post_proc);
}

int super_res_algo_get_ctrls(const super_res_algo_ctx_t* ctx, super_res_ctrls_t* out) {
  SUPER_RES_REQUIRE_ARGS(ctx && out);
  SUPER_RES_REQUIRE_STATE(IsLive(ctx), "get controls", ctx->state);
  if (int rc = super_res_nn_get_ctrls(&ctx->nn, &out->nn)) return rc;
  out->post_proc = ctx->post_proc_ctrls;
  return SUPER_RES_OK;
}

int super_res_algo_set_ctrls(super_res_algo_ctx_t* ctx, const super_res_ctrls_t* ctrls) {
  SUPER_RES_REQUIRE_ARGS(ctx && ctrls);
  SUPER_RES_REQUIRE_STATE(IsLive(ctx), "set controls", ctx->state);
  if (int rc = super_res_nn_set_ctrls(&ctx->nn, &ctrls->nn)) return rc;
  if (int rc = super_res_post_proc_validate_ctrls(&ctrls->post_proc)) return rc;
  ctx->post_proc_ctrls = ctrls->post_proc;
  return SUPER_RES_OK;
}
