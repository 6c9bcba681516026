// The stage's life, queries and controls.
#include "morza/vqa/preproc/vqa_algo_preproc.h"

using vqa::Enter;
using namespace vqa_algo_preproc;

int vqa_algo_preproc_init(vqa_algo_preproc_ctx_t* ctx) {
  vqa::TraceEntry(__func__);
  // Only the pointer can be checked, since the memory may hold anything before this call. The
  // assignment replaces the whole context, so the members it does not name, the workspace among
  // them, become zeros.
  if (CheckArgNotNull(ctx)) return VQA_ERR_NULL_ARG;
  *ctx = {.state = VQA_STATE_INIT, .ctrls = kDefaultCtrls, .process_mode = VQA_PROCESS_MODE_BWE};
  return VQA_OK;
}

void vqa_algo_preproc_destroy(vqa_algo_preproc_ctx_t* ctx) {
  if (Enter(__func__, ctx, kValidStates)) return;
  // A failed close is logged and does not stop the teardown. The kernel is released after the
  // close, and the state leaves kValidStates last, so Enter turns away later calls.
  if (ctx->state == VQA_STATE_OPENED && vqa_algo_preproc_close(ctx) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to close VQA preproc session\n", __func__);
  }
  vqa::ReleaseArrayCtrl(ctx->ctrls.filter.kernel, kDefaultKernel);
  ctx->state = VQA_STATE_NULL;
}

bool vqa_algo_preproc_query_fmt_supported(const vqa_algo_preproc_ctx_t* ctx, image_fmt_t fmt) {
  return Enter(__func__, ctx, kValidStates) == VQA_OK && bv::IsYuv420(fmt);
}

void vqa_algo_preproc_get_in_limits(const vqa_algo_preproc_ctx_t* ctx, image_fmt_t fmt,
                                    vqa_limits_t* out) {
  if (Enter(__func__, ctx, kValidStates, out)) return;
  // Comes before the format check, so that an unsupported format leaves nullified limits in `out`
  // and not whatever it held before.
  vqa_limits_nullify(out);
  if (!vqa_algo_preproc_query_fmt_supported(ctx, fmt)) return;
  *out = {.min_width = ctx->ctrls.patch.width,
          .min_height = ctx->ctrls.patch.height,
          .max_width = VQA_MAX_FRAME_SIDE,
          .max_height = VQA_MAX_FRAME_SIDE,
          .width_alignment = 1,
          .height_alignment = 1,
          .addr_alignment = bv::kVectorBytes,
          .stride_alignment = bv::kVectorBytes};
}

bool vqa_algo_preproc::AdmitsFrame(const vqa_algo_preproc_ctx_t& ctx,
                                   const vqa_algo_preproc_open_params_t& params) {
  return vqa::SupportsOpenParams(__func__, &ctx, params, vqa_algo_preproc_query_fmt_supported,
                                 vqa_algo_preproc_get_in_limits);
}

bool vqa_algo_preproc_query_open_params_supported(const vqa_algo_preproc_ctx_t* ctx,
                                                  const vqa_algo_preproc_open_params_t* params) {
  // The order counts: Enter vouches for the pointers that the other two read through, and
  // BudgetHolds expects a frame that the limits admit.
  return Enter(__func__, ctx, kValidStates, params) == VQA_OK && AdmitsFrame(*ctx, *params) &&
         BudgetHolds(*ctx, *params);
}

int vqa_algo_preproc_get_default_ctrls_desc(const vqa_algo_preproc_ctx_t* ctx,
                                            vqa_algo_preproc_ctrls_desc_t* out) {
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = {kKernelLength};
  return VQA_OK;
}

int vqa_algo_preproc_get_default_ctrls(const vqa_algo_preproc_ctx_t* ctx,
                                       vqa_algo_preproc_ctrls_t* out) {
  // The record that is handed out shares the built-in kernel by pointer, so the caller must not
  // free it.
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = kDefaultCtrls;
  return VQA_OK;
}

int vqa_algo_preproc_ctrls_get_limits(const vqa_algo_preproc_ctx_t* ctx,
                                      vqa_algo_preproc_ctrls_limits_t* out) {
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = kCtrlsLimits;
  return VQA_OK;
}

int vqa_algo_preproc_get_ctrls_desc(const vqa_algo_preproc_ctx_t* ctx,
                                    vqa_algo_preproc_ctrls_desc_t* out) {
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = {ctx->ctrls.filter.kernel_len};
  return VQA_OK;
}

int vqa_algo_preproc_get_ctrls(const vqa_algo_preproc_ctx_t* ctx, vqa_algo_preproc_ctrls_t* out) {
  // This copies the kernel's pointer and not its nine values. The table still belongs to the
  // stage, so the caller must not free it or use it after a destroy.
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = ctx->ctrls;
  return VQA_OK;
}

int vqa_algo_preproc_set_ctrls(vqa_algo_preproc_ctx_t* ctx, const vqa_algo_preproc_ctrls_t* ctrls) {
  if (int rc = Enter(__func__, ctx, kValidStates, ctrls)) return rc;
  const bool opened = ctx->state == VQA_STATE_OPENED;
  const vqa_algo_preproc_open_params_t& frame = ctx->open_params;
  // The frame size counts only for an opened stage; ValidateCtrls ignores it otherwise.
  if (int rc = ValidateCtrls(*ctrls, opened, frame.width, frame.height)) return rc;

  // The changes are made in a copy, which leaves the caller's record and the context as they are
  // while a step can still fail.
  vqa_algo_preproc_ctrls_t next = *ctrls;
  const vqa::ArrayCtrl<int8_t, kKernelLength> kernel[] = {{ctx->ctrls.filter.kernel, kDefaultKernel,
                                                           next.filter.kernel,
                                                           "preproc ctrls filter kernel"}};
  if (int rc = vqa::set_array_ctrl(kernel)) return rc;
  // ValidateCtrls clamped only its own copy of the region, so the same clamp is repeated for the
  // one that is stored. It applies to a disabled region too.
  if (opened) ClampRoI(frame.width, frame.height, next.roi);
  ctx->ctrls = next;
  return VQA_OK;
}

int vqa_algo_preproc_set_process_mode(vqa_algo_preproc_ctx_t* ctx, uint32_t mode) {
  if (int rc = Enter(__func__, ctx, kValidStates)) return rc;
  // Kept as given, without a range check. Nothing else in the context changes, so the mode can be
  // switched while the stage is opened.
  ctx->process_mode = mode;
  BV_LOG_TRACE("Preproc processing mode set to: %s", mode == VQA_PROCESS_MODE_BWE ? "bwe" : "ref");
  return VQA_OK;
}
