#include "morza/super_res/super_res_nn.h"

#include "morza/super_res/super_res_checks.h"
#include "morza/super_res/super_res_nn_models.h"

namespace models = bv::super_res::models;

namespace {

constexpr uint32_t kMaxOutputSide = 3840;
constexpr uint32_t kInputDepth = 3;  // Y, U and V.
constexpr uint32_t kMaxOutputDepth = 3 * 3;

constexpr super_res_nn_ctrls_t kDefaultCtrls = {.quality = 0};
constexpr super_res_nn_ctrls_limits_t kCtrlsLimits = {.quality_min = 0, .quality_max = 3};

constexpr super_res_limits_t LimitsUpTo(uint32_t side) {
  return {.max_width = side,
          .max_height = side,
          .width_alignment = 1,
          .height_alignment = 1,
          .addr_alignment = bv::kVectorBytes,
          .stride_alignment = 1};
}

constexpr super_res_limits_t kInLimits = LimitsUpTo(models::kMaxInputSide);
constexpr super_res_limits_t kOutLimits = LimitsUpTo(kMaxOutputSide);

// The runtime takes tensors without gaps.
constexpr image_tensor_desc_t PackedBytes(uint32_t width, uint32_t height, uint32_t depth) {
  return {.shape = {.height = height, .width = width, .depth = depth},
          .bpp = {1, 1},
          .layout = {.depth_layout = IMAGE_TENSOR_DEPTH_LAYOUT_INTERLEAVED,
                     .stride_align = 1,
                     .plane_align = bv::kVectorBytes}};
}

bool IsUsable(const super_res_nn_ctx_t* ctx) {
  return ctx && ctx->state >= SUPER_RES_NN_STATE_INIT && ctx->state <= SUPER_RES_NN_STATE_OPENED;
}

uint32_t WorstCaseTensorSize(const super_res_nn_ctx_t* ctx, uint32_t depth) {
  const image_tensor_desc_t desc = PackedBytes(models::kMaxInputSide, models::kMaxInputSide, depth);
  return IsUsable(ctx) ? image_tensor_desc_get_recommended_buf_size(&desc) : 0;
}

int validate_ctrls(const super_res_nn_ctrls_t& ctrls) {
  BV_REQUIRE(ctrls.quality <= kCtrlsLimits.quality_max, SUPER_RES_FAILED,
             "%s: Received invalid quality control: %ld\n", __func__,
             static_cast<int32_t>(ctrls.quality));
  return SUPER_RES_OK;
}

// Of two models that serve one stream, and so have one factor.
bool SameTensors(const super_res_nn_module_desc_t& a, const super_res_nn_module_desc_t& b) {
  return a.max_in_width == b.max_in_width && a.max_in_height == b.max_in_height;
}

}  // namespace

int super_res_nn_init(super_res_nn_ctx_t* ctx) {
  SUPER_RES_REQUIRE_ARGS(ctx);
  ctx->ctrls = kDefaultCtrls;
  if (int rc = models::JoinRuntime()) return rc;
  ctx->state = SUPER_RES_NN_STATE_INIT;
  return SUPER_RES_OK;
}

void super_res_nn_destroy(super_res_nn_ctx_t* ctx) {
  if (!IsUsable(ctx)) return;
  if (ctx->state == SUPER_RES_NN_STATE_OPENED && super_res_nn_close(ctx) != SUPER_RES_OK) {
    BV_LOG_ERROR("%s: Failed to close SuperRes session\n", __func__);
  }
  if (ctx->state == SUPER_RES_NN_STATE_LOADED && super_res_nn_unload_modules(ctx) != SUPER_RES_OK) {
    BV_LOG_ERROR("%s: Failed to unload modules from SuperRes\n", __func__);
  }
  models::LeaveRuntime();
  ctx->state = SUPER_RES_NN_STATE_DESTROYED;
}

int super_res_nn_load_modules(super_res_nn_ctx_t* ctx) {
  SUPER_RES_REQUIRE_ARGS(ctx);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_NN_STATE_INIT, "load modules", ctx->state);
  if (int rc = models::JoinModels()) return rc;
  ctx->state = SUPER_RES_NN_STATE_LOADED;
  return SUPER_RES_OK;
}

int super_res_nn_unload_modules(super_res_nn_ctx_t* ctx) {
  SUPER_RES_REQUIRE_ARGS(ctx);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_NN_STATE_LOADED, "unload modules", ctx->state);
  models::LeaveModels();
  ctx->state = SUPER_RES_NN_STATE_INIT;
  return SUPER_RES_OK;
}

bool super_res_nn_query_open_params_supported(const super_res_nn_ctx_t* ctx,
                                              const super_res_nn_open_params_t* params) {
  return IsUsable(ctx) && params && kInLimits.AdmitsSize(params->in_width, params->in_height) &&
         kOutLimits.AdmitsSize(params->out_width, params->out_height) &&
         models::Serve(*params, ctx->ctrls.quality);
}

void super_res_nn_get_in_limits(const super_res_nn_ctx_t* ctx, super_res_limits_t* out) {
  if (out) *out = IsUsable(ctx) ? kInLimits : bv::kNullLimits;
}

void super_res_nn_get_out_limits(const super_res_nn_ctx_t* ctx, super_res_limits_t* out) {
  if (out) *out = IsUsable(ctx) ? kOutLimits : bv::kNullLimits;
}

uint32_t super_res_nn_get_worst_case_in_tensor_size(const super_res_nn_ctx_t* ctx) {
  return WorstCaseTensorSize(ctx, kInputDepth);
}

uint32_t super_res_nn_get_worst_case_out_tensor_size(const super_res_nn_ctx_t* ctx) {
  return WorstCaseTensorSize(ctx, kMaxOutputDepth);
}

int super_res_nn_get_default_ctrls(const super_res_nn_ctx_t* ctx, super_res_nn_ctrls_t* out) {
  SUPER_RES_REQUIRE_ARGS(ctx && out);
  SUPER_RES_REQUIRE_STATE(IsUsable(ctx), "get controls", ctx->state);
  *out = kDefaultCtrls;
  return SUPER_RES_OK;
}

int super_res_nn_ctrls_get_limits(const super_res_nn_ctx_t* ctx, super_res_nn_ctrls_limits_t* out) {
  SUPER_RES_REQUIRE_ARGS(ctx && out);
  SUPER_RES_REQUIRE_STATE(IsUsable(ctx), "get control limits", ctx->state);
  *out = kCtrlsLimits;
  return SUPER_RES_OK;
}

int super_res_nn_get_ctrls(const super_res_nn_ctx_t* ctx, super_res_nn_ctrls_t* out) {
  SUPER_RES_REQUIRE_ARGS(ctx && out);
  SUPER_RES_REQUIRE_STATE(IsUsable(ctx), "get controls", ctx->state);
  *out = ctx->ctrls;
  return SUPER_RES_OK;
}

int super_res_nn_set_ctrls(super_res_nn_ctx_t* ctx, const super_res_nn_ctrls_t* ctrls) {
  SUPER_RES_REQUIRE_ARGS(ctx && ctrls);
  SUPER_RES_REQUIRE_STATE(IsUsable(ctx), "set controls", ctx->state);
  if (int rc = validate_ctrls(*ctrls)) return rc;
  ctx->ctrls = *ctrls;
  return SUPER_RES_OK;
}

int super_res_nn_open(super_res_nn_ctx_t* ctx, const super_res_nn_open_params_t* params) {
  SUPER_RES_REQUIRE_ARGS(ctx && params);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_NN_STATE_LOADED, "open", ctx->state);
  BV_REQUIRE(super_res_nn_query_open_params_supported(ctx, params), SUPER_RES_FAILED,
             "%s: Unsupported open params\n", __func__);
  const std::optional<uint32_t> index = models::Choose(*params, ctx->ctrls.quality);
  BV_REQUIRE(index, SUPER_RES_FAILED, "%s: No valid module found for execution\n", __func__);

  const super_res_nn_module_desc_t& model = models::Desc(*index);
  const uint32_t step = model.scale_denom;  // Input pixels from one output position to the next.
  ctx->in_config = {PackedBytes(model.max_in_width, model.max_in_height, kInputDepth),
                    {0, 0, params->in_width, params->in_height}};
  ctx->out_config = {PackedBytes(model.max_in_width / step, model.max_in_height / step,
                                 model.scale_num * model.scale_num),
                     {0, 0, params->in_width / step, params->in_height / step}};
  ctx->module_index = *index;
  ctx->open_params = *params;
  ctx->state = SUPER_RES_NN_STATE_OPENED;
  return SUPER_RES_OK;
}

int super_res_nn_close(super_res_nn_ctx_t* ctx) {
  SUPER_RES_REQUIRE_ARGS(ctx);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_NN_STATE_OPENED, "close", ctx->state);
  ctx->state = SUPER_RES_NN_STATE_LOADED;
  return SUPER_RES_OK;
}

int super_res_nn_get_tensor_configs(const super_res_nn_ctx_t* ctx,
                                    super_res_nn_tensor_config_t* out) {
  SUPER_RES_REQUIRE_ARGS(ctx && out);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_NN_STATE_OPENED, "get tensor configs",
                          ctx->state);
  out[SUPER_RES_NN_TENSOR_IN] = ctx->in_config;
  out[SUPER_RES_NN_TENSOR_OUT] = ctx->out_config;
  return SUPER_RES_OK;
}

int super_res_nn_process(super_res_nn_ctx_t* ctx, const image_tensor_t* in,
                         const image_tensor_t* out, nn_quant_params_t* quant) {
  SUPER_RES_REQUIRE_ARGS(ctx && in && out);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_NN_STATE_OPENED, "process", ctx->state);
  BV_REQUIRE(in->desc == ctx->in_config.desc, SUPER_RES_FAILED,
             "%s: Received non-compliant input tensor\n", __func__);
  BV_REQUIRE(out->desc == ctx->out_config.desc, SUPER_RES_FAILED,
             "%s: Received non-compliant output tensor\n", __func__);

  // The quality may have changed since the last frame.
  const std::optional<uint32_t> index = models::Choose(ctx->open_params, ctx->ctrls.quality);
  BV_REQUIRE(index, SUPER_RES_FAILED, "%s: No valid module found for execution\n", __func__);
  BV_REQUIRE(SameTensors(models::Desc(*index), models::Desc(ctx->module_index)), SUPER_RES_FAILED,
             "%s: New module found does not match the parameters passed in at open\n", __func__);
  ctx->module_index = *index;
  return models::process_main(*index, in, out, quant);
}
