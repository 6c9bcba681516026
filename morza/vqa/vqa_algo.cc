#include "morza/vqa/vqa_algo.h"

#include "morza/runtime/rollback.h"

using vqa::CheckCall;
using vqa::Enter;
using vqa::kAnyAlgoState;
using vqa::Only;

namespace {

// Calls one control function of each stage on that stage's member of the record.
template <auto kPreproc, auto kNn, auto kPostproc, class Context, class Record>
int OnEachStage(const char* caller, const char* action, Context* ctx, Record* record) {
  if (int rc = Enter(caller, action, ctx, kAnyAlgoState, record)) return rc;
  if (int rc = kPreproc(&ctx->preproc, &record->preproc)) return rc;
  if (int rc = kNn(&ctx->nn, &record->nn)) return rc;
  return kPostproc(&ctx->postproc, &record->postproc);
}

// A stage that fails has logged its reason.
int OpenStages(vqa_algo_ctx_t& ctx, const vqa_algo_open_params_t& params,
               const buf_desc_t& buffer) {
  vqa_scratch_mgr_t scratch = {static_cast<uint8_t*>(buffer.ptr), buffer.size};
  if (vqa_algo_preproc_open(&ctx.preproc, &params, &scratch)) return VQA_FAILED;
  bv::Rollback close_preproc([&] { vqa_algo_preproc_close(&ctx.preproc); });
  if (vqa_algo_nn_open(&ctx.nn, &params, &scratch)) return VQA_FAILED;
  bv::Rollback close_nn([&] { vqa_algo_nn_close(&ctx.nn); });
  const vqa_algo_postproc_open_params_t postproc_params = {};
  if (vqa_algo_postproc_open(&ctx.postproc, &postproc_params, &scratch)) return VQA_FAILED;
  close_nn.Dismiss();
  close_preproc.Dismiss();
  return VQA_OK;
}

}  // namespace

int vqa_algo_init(vqa_algo_ctx_t* ctx) {
  vqa::TraceEntry(__func__);
  if (CheckArgNotNull(ctx)) return VQA_ERR_NULL_ARG;
  *ctx = {.state = VQA_ALGO_STATE_NULL};

  BV_TRY_RET(vqa_algo_preproc_init(&ctx->preproc),
             "%s: Failed to initialize preproc ctx, ret: %d\n");
  bv::Rollback destroy_preproc([&] { vqa_algo_preproc_destroy(&ctx->preproc); });
  BV_TRY_RET(vqa_algo_nn_init(&ctx->nn), "%s: Failed to initialize nn ctx, ret: %d\n");
  bv::Rollback destroy_nn([&] { vqa_algo_nn_destroy(&ctx->nn); });
  BV_TRY_RET(vqa_algo_postproc_init(&ctx->postproc),
             "%s: Failed to initialize postproc ctx, ret: %d\n");
  destroy_nn.Dismiss();
  destroy_preproc.Dismiss();
  ctx->state = VQA_ALGO_STATE_INIT;
  return VQA_OK;
}

void vqa_algo_destroy(vqa_algo_ctx_t* ctx) {
  vqa::TraceEntry(__func__);
  if (!ctx) return;
  if (ctx->state == VQA_ALGO_STATE_OPENED && vqa_algo_close(ctx) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to close VQA algo session\n", __func__);
  }
  if (ctx->state == VQA_ALGO_STATE_PREPARED && vqa_algo_unprepare(ctx) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to unprepare VQA algo session\n", __func__);
  }
  vqa_algo_preproc_destroy(&ctx->preproc);
  vqa_algo_nn_destroy(&ctx->nn);
  vqa_algo_postproc_destroy(&ctx->postproc);
  ctx->state = VQA_ALGO_STATE_NULL;
}

int vqa_algo_prepare(vqa_algo_ctx_t* ctx) {
  if (int rc = CheckCall(__func__, "prepare", ctx, Only(VQA_ALGO_STATE_INIT))) return rc;
  BV_TRY(vqa_algo_nn_load_modules(&ctx->nn), "%s: Failed to load nn modules\n");
  ctx->state = VQA_ALGO_STATE_PREPARED;
  return VQA_OK;
}

int vqa_algo_unprepare(vqa_algo_ctx_t* ctx) {
  if (int rc = CheckCall(__func__, "unprepare", ctx, Only(VQA_ALGO_STATE_PREPARED))) return rc;
  BV_TRY(vqa_algo_nn_unload_modules(&ctx->nn), "%s: Failed to unload nn modules\n");
  ctx->state = VQA_ALGO_STATE_INIT;
  return VQA_OK;
}

bool vqa_algo_query_fmt_supported(const vqa_algo_ctx_t* ctx, image_fmt_t fmt) {
  if (Enter(__func__, "query supported fmt", ctx, kAnyAlgoState)) return false;
  return vqa_algo_preproc_query_fmt_supported(&ctx->preproc, fmt);
}

void vqa_algo_get_in_limits(const vqa_algo_ctx_t* ctx, image_fmt_t fmt, vqa_limits_t* out) {
  if (Enter(__func__, "get in limits", ctx, kAnyAlgoState, out)) return;
  vqa_limits_nullify(out);
  if (!vqa_algo_query_fmt_supported(ctx, fmt)) return;
  vqa_limits_t preproc = bv::kNullLimits, nn = bv::kNullLimits;
  vqa_algo_preproc_get_in_limits(&ctx->preproc, fmt, &preproc);
  vqa_algo_nn_get_in_limits(&ctx->nn, &nn);
  *out = bv::Intersection(preproc, nn);
}

void vqa_algo_get_worst_case_in_limits(const vqa_algo_ctx_t* ctx, vqa_limits_t* out) {
  if (Enter(__func__, "get worst case in limits", ctx, kAnyAlgoState, out)) return;
  vqa_algo_get_in_limits(ctx, IMAGE_FMT_P010, out);
}

bool vqa_algo_query_open_params_supported(const vqa_algo_ctx_t* ctx,
                                          const vqa_algo_open_params_t* params) {
  if (Enter(__func__, "query supported open params", ctx, kAnyAlgoState, params)) return false;
  return vqa::SupportsOpenParams(__func__, ctx, *params, vqa_algo_query_fmt_supported,
                                 vqa_algo_get_in_limits) &&
         vqa_algo_preproc_query_open_params_supported(&ctx->preproc, params);
}

int vqa_algo_get_default_ctrls_desc(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_desc_t* out) {
  return OnEachStage<vqa_algo_preproc_get_default_ctrls_desc, vqa_algo_nn_get_default_ctrls_desc,
                     vqa_algo_postproc_get_default_ctrls_desc>(
      __func__, "get default ctrls descriptor", ctx, out);
}

int vqa_algo_get_default_ctrls(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_t* out) {
  return OnEachStage<vqa_algo_preproc_get_default_ctrls, vqa_algo_nn_get_default_ctrls,
                     vqa_algo_postproc_get_default_ctrls>(__func__, "get default ctrls", ctx, out);
}

int vqa_algo_ctrls_get_limits(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_limits_t* out) {
  return OnEachStage<vqa_algo_preproc_ctrls_get_limits, vqa_algo_nn_ctrls_get_limits,
                     vqa_algo_postproc_ctrls_get_limits>(__func__, "get ctrls limits", ctx, out);
}

int vqa_algo_get_ctrls_desc(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_desc_t* out) {
  return OnEachStage<vqa_algo_preproc_get_ctrls_desc, vqa_algo_nn_get_ctrls_desc,
                     vqa_algo_postproc_get_ctrls_desc>(__func__, "get ctrls descriptor", ctx, out);
}

int vqa_algo_get_ctrls(const vqa_algo_ctx_t* ctx, vqa_algo_ctrls_t* out) {
  return OnEachStage<vqa_algo_preproc_get_ctrls, vqa_algo_nn_get_ctrls,
                     vqa_algo_postproc_get_ctrls>(__func__, "get ctrls", ctx, out);
}

int vqa_algo_set_ctrls(vqa_algo_ctx_t* ctx, const vqa_algo_ctrls_t* ctrls) {
  return OnEachStage<vqa_algo_preproc_set_ctrls, vqa_algo_nn_set_ctrls,
                     vqa_algo_postproc_set_ctrls>(__func__, "set ctrls", ctx, ctrls);
}

int vqa_algo_get_scratch_size(const vqa_algo_ctx_t* ctx, uint32_t* size) {
  if (int rc = Enter(__func__, "get scratch size", ctx, kAnyAlgoState, size)) return rc;
  vqa_limits_t limits = bv::kNullLimits;
  vqa_algo_get_worst_case_in_limits(ctx, &limits);
  uint32_t preproc = 0, nn = 0, postproc = 0;
  if (int rc = vqa_algo_preproc_get_scratch_size(&ctx->preproc, &preproc)) return rc;
  if (int rc = vqa_algo_nn_get_scratch_size(&ctx->nn, &nn)) return rc;
  if (int rc = vqa_algo_postproc_get_scratch_size(&ctx->postproc, &postproc)) return rc;
  *size = bv::ScratchBudget(limits, {preproc, nn, postproc});
  return VQA_OK;
}

int vqa_algo_open(vqa_algo_ctx_t* ctx, const vqa_algo_open_params_t* params,
                  const buf_desc_t* scratch) {
  if (int rc =
          Enter(__func__, "open session", ctx, Only(VQA_ALGO_STATE_PREPARED), params, scratch)) {
    return rc;
  }
  BV_REQUIRE(vqa_algo_query_open_params_supported(ctx, params), VQA_FAILED,
             "%s: Unsupported open parameters\n", __func__);
  uint32_t size = 0;
  BV_TRY_RET(vqa_algo_get_scratch_size(ctx, &size), "%s: Failed to get scratch size, ret: %d\n");
  if (!vqa::HasScratch(__func__, scratch->ptr, scratch->size, size)) return VQA_ERR_SCRATCH;
  if (int rc = OpenStages(*ctx, *params, *scratch)) return rc;
  ctx->state = VQA_ALGO_STATE_OPENED;
  return VQA_OK;
}

int vqa_algo_close(vqa_algo_ctx_t* ctx) {
  if (int rc = Enter(__func__, "close session", ctx, Only(VQA_ALGO_STATE_OPENED))) return rc;
  if (vqa_algo_preproc_close(&ctx->preproc) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to close VQA preproc session\n", __func__);
  }
  if (vqa_algo_nn_close(&ctx->nn) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to close VQA nn session\n", __func__);
  }
  if (vqa_algo_postproc_close(&ctx->postproc) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to close VQA postproc session\n", __func__);
  }
  ctx->state = VQA_ALGO_STATE_PREPARED;
  return VQA_OK;
}

int vqa_algo_process(vqa_algo_ctx_t* ctx, const image_t* in, vqa_algo_postproc_output_t* out) {
  if (int rc = Enter(__func__, "execute session", ctx, Only(VQA_ALGO_STATE_OPENED), in, out))
    return rc;
  vqa_algo_nn_ctx_t& nn = ctx->nn;
  double patch_norm = 0;
  if (int rc = vqa_algo_preproc_process(&ctx->preproc, in, &nn.in_tensor, &patch_norm)) return rc;
  nn_quant_params_t quant = {};
  if (int rc = vqa_algo_nn_process(&nn, &nn.in_tensor, &nn.out_tensor, &quant)) return rc;
  return vqa_algo_postproc_process(&ctx->postproc, &nn.out_tensor, &quant, &patch_norm, out);
}

void vqa_algo_reset(vqa_algo_ctx_t* ctx) {
  vqa::TraceEntry(__func__);
  if (ctx && ctx->state == VQA_ALGO_STATE_OPENED) vqa_algo_postproc_reset(&ctx->postproc);
}
