/*
 * Wraps the MOSADMA application class in plain functions on a context that holds one pointer to
 * it. Init creates the object, an open ties a use case to a scratch buffer, decode and encode run
 * on that use case, and close ends it before destroy frees the object. The two opens meet in one
 * helper, where the presence of a worst case selects the shared session. The limit and format
 * queries need no context, since they ask about formats alone.
 */
#include "morza/super_res/super_res_dma.h"

#include "morza/runtime/log.h"
#include "morza/super_res/super_res_defs.h"

using bv::Status;
using bv::mosadma_app::FmtDesc;
using bv::mosadma_app::MosadmaApp;
using bv::mosadma_app::UsecaseParams;

namespace {

int ResultOf(Status status) { return static_cast<int>(status); }

// Writes `out` only once the limits are known, which lets the two callers differ on failure: one
// presets the record that admits nothing, the other leaves what was there. `caller` is passed in
// so that the log names the exported function.
int GetJointLimits(const char* caller, std::initializer_list<image_fmt_t> fmts,
                   super_res_limits_t* out) {
  const auto [status, limits] = bv::dma::JointLimits(fmts);
  BV_REQUIRE(status == Status::kOk, ResultOf(status), "%s: Failed to get image limits, ret: %d\n",
             caller, status);
  super_res_get_limits_from_image_limits(limits, out);
  return SUPER_RES_OK;
}

// Only a shared use case has a `worst` case.
int super_res_dma_open_common(MosadmaApp* app, const UsecaseParams* worst,
                              const UsecaseParams& request, const buf_desc_t& scratch) {
  const bv::mosadma_app::BufDesc buf = {scratch.ptr, scratch.size};
  const int rc = ResultOf(worst ? app->OpenUsecaseShared(*worst, request, buf)
                                : app->OpenUsecase(request, buf));
  BV_REQUIRE(rc == SUPER_RES_OK, rc, "%s: Failed to open MOSADMA App usecase, ret: %d\n", __func__,
             rc);
  return SUPER_RES_OK;
}

}  // namespace

int super_res_dma_init(super_res_dma_ctx_t* ctx) {
  // Cleared before the creation, so that a failure which writes nothing still leaves null for
  // destroy.
  ctx->app = nullptr;
  const int rc = ResultOf(bv::dma::Create(ctx->app));
  BV_REQUIRE(rc == SUPER_RES_OK, rc, "%s: Failed to initialize MOSADMA app instance, ret: %d\n",
             __func__, rc);
  return SUPER_RES_OK;
}

void super_res_dma_destroy(super_res_dma_ctx_t* ctx) { bv::dma::Destroy(ctx->app); }

MosadmaApp* super_res_get_mosadma_app_from_ctx(super_res_dma_ctx_t* ctx) { return ctx->app; }

bv::mosadma_app::BufProp super_res_dma_get_scratch_prop() {
  return MosadmaApp::GetScratchBufProp();
}

FmtDesc super_res_dma_get_fmt_desc(image_fmt_t fmt) { return bv::dma::PairOf(fmt); }

bool super_res_dma_query_fmt_supported(image_fmt_t fmt) {
  return MosadmaApp::FmtDescSupported(bv::dma::PairOf(fmt));
}

int super_res_dma_get_limits(image_fmt_t fmt, super_res_limits_t* out) {
  if (!out) return SUPER_RES_FAILED;
  *out = bv::kNullLimits;
  return GetJointLimits(__func__, {fmt}, out);
}

int super_res_dma_get_worst_case_limits(super_res_limits_t* out) {
  // A null `out` gives the general failure here, not SUPER_RES_ERR_NULL_ARG.
  if (!out) return SUPER_RES_FAILED;
  return GetJointLimits(__func__, {IMAGE_FMT_NV12_MOSA, IMAGE_FMT_P010_MOSA, IMAGE_FMT_ZR10_MOSA},
                        out);
}

int super_res_dma_open(super_res_dma_ctx_t* ctx, FmtDesc /*pair*/, UsecaseParams usecase,
                       const buf_desc_t* scratch) {
  return super_res_dma_open_common(ctx->app, nullptr, usecase, *scratch);
}

int super_res_dma_open_shared(super_res_dma_ctx_t* ctx, FmtDesc /*pair*/, UsecaseParams worst,
                              UsecaseParams request, const buf_desc_t* scratch) {
  // `worst` is this function's own copy, so the pointer to it holds only until the open returns.
  return super_res_dma_open_common(ctx->app, &worst, request, *scratch);
}

int super_res_dma_close(super_res_dma_ctx_t* ctx) { return ResultOf(ctx->app->CloseUsecase()); }

int super_res_dma_decode(super_res_dma_ctx_t* ctx, const image_t* src, image_t* dst) {
  return ResultOf(ctx->app->Decode(*src, *dst, bv::dma::kCleanCaches));
}

int super_res_dma_encode(super_res_dma_ctx_t* ctx, const image_t* src, image_t* dst) {
  return ResultOf(ctx->app->Encode(*src, *dst, bv::dma::kCleanCaches));
}

int super_res_dma_enter_lpm(super_res_dma_ctx_t* ctx) { return ResultOf(ctx->app->EnterSleep()); }

int super_res_dma_exit_lpm(super_res_dma_ctx_t* ctx) { return ResultOf(ctx->app->ExitSleep()); }
