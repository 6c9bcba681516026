// A session's creation, its queries and its controls.
#include "morza/super_res/super_res_dsp.h"

#include <new>

#include "morza/runtime/heap.h"
#include "morza/runtime/rollback.h"
#include "morza/super_res/super_res_session.h"

using namespace bv::super_res;
using bv::dma::LinearTwin;

// Unless `condition` holds returns `result`, and logs the error if `log` is set.
#define SUPER_RES_VERIFY(condition, result, ...) \
  do {                                           \
    if (!(condition)) {                          \
      if (log) BV_LOG_ERROR(__VA_ARGS__);        \
      return result;                             \
    }                                            \
  } while (false)

// The checks of a call on the controls. `action` is a string literal.
#define SUPER_RES_REQUIRE_CTRLS(ctx, record, action)                                 \
  do {                                                                               \
    SUPER_RES_REQUIRE_ARGS((ctx) && (record));                                       \
    BV_REQUIRE(IsLive(ctx), SUPER_RES_ERR_STATE,                                     \
               "%s: Attempting to " action " from incorrect state: %ld\n", __func__, \
               (ctx)->state);                                                        \
  } while (false)

namespace {

// A compressed frame passes through the DMA on the caller's side and the algorithm behind it, so
// both have a say: the algorithm is asked about the linear twin, the DMA about the pair of `fmt`.
// A linear frame meets the algorithm alone.
super_res_limits_t super_res_get_limits(const super_res_ctx_impl& ctx, image_fmt_t fmt, Side side) {
  const auto get = side == Side::kIn ? super_res_algo_get_in_limits : super_res_algo_get_out_limits;
  super_res_limits_t algo, dma;
  get(&ctx.algo_ctx, LinearTwin(fmt), &algo);
  if (!bv::IsCompressed(fmt)) return bv::LinearClientLimits(algo);
  super_res_dma_get_limits(fmt, &dma);
  return bv::CompressedClientLimits(algo, dma);
}

bool super_res_query_fmt_supported(const super_res_ctx_impl* ctx, image_fmt_t fmt, Side side) {
  const auto query = side == Side::kIn ? super_res_algo_query_in_fmt_supported
                                       : super_res_algo_query_out_fmt_supported;
  // The liveness test comes first, since the query reads the context. P010_MOSA passes only if the
  // DMA converts its pair and the algorithm also takes P010 on this side.
  return IsLive(ctx) && (!bv::IsCompressed(fmt) || super_res_dma_query_fmt_supported(fmt)) &&
         query(&ctx->algo_ctx, LinearTwin(fmt));
}

super_res_image_params_t Decoded(const super_res_image_params_t& frame) {
  return {LinearTwin(frame.fmt), frame.width, frame.height};
}

}  // namespace

namespace bv::super_res {

// Turns the caller's stream into what the algorithm sees, which is linear frames only. Without
// `active_en` an empty record replaces `active`, so leftovers in a field that
// super_res_get_aligned_open_params did not write cannot reach the algorithm.
super_res_algo_open_params_t get_algo_open_params(const super_res_open_params_t& params) {
  return {.pad_en = params.active_en != 0,
          .active = Decoded(params.active_en ? params.active : super_res_image_params_t{}),
          .in = Decoded(params.in),
          .out = Decoded(params.out)};
}

// Shared by the silent query, the logging query and the open, so that they give one answer; `log`
// decides only whether a refusal is reported. The first check that fails gives the result:
// formats, then the size of each side, then what the two sides make together. The context is not
// changed.
int verify_open_params(const super_res_ctx_impl& ctx, const super_res_open_params_t& params,
                       bool log) {
  const super_res_image_params_t &active = params.active, &in = params.in, &out = params.out;
  SUPER_RES_VERIFY(super_res_query_in_fmt_supported(&ctx, in.fmt), SUPER_RES_ERR_UNSUPPORTED_FMT,
                   "%s: Unsupported input format: %ld\n", __func__, in.fmt);
  SUPER_RES_VERIFY(super_res_query_out_fmt_supported(&ctx, out.fmt), SUPER_RES_ERR_UNSUPPORTED_FMT,
                   "%s: Unsupported output format: %ld\n", __func__, out.fmt);
  SUPER_RES_VERIFY(!params.active_en || super_res_query_in_fmt_supported(&ctx, active.fmt),
                   SUPER_RES_ERR_UNSUPPORTED_FMT, "%s: Unsupported input active format: %ld\n",
                   __func__, active.fmt);
  const super_res_limits_t in_limits = super_res_get_limits(ctx, in.fmt, Side::kIn);
  SUPER_RES_VERIFY(in_limits.AdmitsSize(in.width, in.height), SUPER_RES_ERR_UNSUPPORTED_RES,
                   "%s: Unsupported input resolution: %ldx%ld, where %lux%lu to %lux%lu are "
                   "supported\n",
                   __func__, in.width, in.height, in_limits.min_width, in_limits.min_height,
                   in_limits.max_width, in_limits.max_height);
  // The active area is measured against the input, not against the limits: 1276x716 fits in
  // 1280x720, while 1276x722 does not.
  SUPER_RES_VERIFY(!params.active_en || FitsInside(active, in), SUPER_RES_ERR_UNSUPPORTED_RES,
                   "%s: Unsupported input active resolution: %ld x%ld\n", __func__, active.width,
                   active.height);
  const super_res_limits_t out_limits = super_res_get_limits(ctx, out.fmt, Side::kOut);
  SUPER_RES_VERIFY(out_limits.AdmitsSize(out.width, out.height), SUPER_RES_ERR_UNSUPPORTED_RES,
                   "%s: Unsupported output resolution: %ldx%ld, where %lux%lu to %lux%lu are "
                   "supported\n",
                   __func__, out.width, out.height, out_limits.min_width, out_limits.min_height,
                   out_limits.max_width, out_limits.max_height);
  // From here on the formats are the decoded ones: NV12_MOSA to NV12 counts as NV12 to NV12 and
  // goes on, while NV12 to P010 is refused.
  const super_res_algo_open_params_t algo_params = get_algo_open_params(params);
  // The pair would be refused below too, but for its sizes, which are not what is wrong.
  SUPER_RES_VERIFY(algo_params.in.fmt == algo_params.out.fmt, SUPER_RES_ERR_UNSUPPORTED_RES,
                   "%s: Unsupported input/output format pair: %ld to %ld, which are not one format "
                   "once decoded\n",
                   __func__, in.fmt, out.fmt);
  // By now each side is admissible alone. This relates the two, which for an upscale depends on
  // the loaded models.
  SUPER_RES_VERIFY(super_res_algo_query_open_params_supported(&ctx.algo_ctx, &algo_params),
                   SUPER_RES_ERR_UNSUPPORTED_RES,
                   "%s: Unsupported input/output resolution pair: %ldx%ld to %ldx%ld\n", __func__,
                   in.width, in.height, out.width, out.height);
  return SUPER_RES_OK;
}

}  // namespace bv::super_res

uint32_t super_res_get_ctx_size() { return sizeof(super_res_ctx_impl); }

bool super_res_query_mosa_supported() { return bv::dma::MosadmaApp::Supported(); }

// Builds the session in steps that register their undoing, so that an early return destroys what
// exists by then. The new session is in INIT, the one state from which term takes it back.
int super_res_init(super_res_ctx_impl** ctx_out, uint32_t /*reserved*/, void* memory) {
  BV_LOG_TRACE("%s\n", __func__);
  SUPER_RES_SESSION_REQUIRE_ARGS(ctx_out);
  *ctx_out = nullptr;

  // Stays null when the caller brings the memory, so the rollback never frees what is not the
  // session's own.
  void* allocated = memory ? nullptr : bv::HeapAlloc(sizeof(super_res_ctx_impl));
  BV_REQUIRE(memory || allocated, SUPER_RES_ERR_NO_MEMORY, "%s: Unable to allocate context\n",
             __func__);
  bv::Rollback free_ctx([&] { bv::HeapFree(allocated); });
  auto* ctx = new (memory ? memory : allocated)
      super_res_ctx_impl{.state = SUPER_RES_STATE_INIT, .owned = !memory};

  BV_TRY_RET(super_res_algo_init(&ctx->algo_ctx), "%s: Failed to initialize algo ctx, ret: %d\n");
  // Declared after `free_ctx` and therefore run before it: the algorithm is destroyed while the
  // context that holds it still exists.
  bv::Rollback destroy_algo([&] { super_res_algo_destroy(&ctx->algo_ctx); });
  if (super_res_query_mosa_supported()) {
    if (int rc = super_res_dma_init(&ctx->dma_ctx)) return rc;
  }

  // Nothing after this can fail, so both rollbacks are given up and the session passes to the
  // caller.
  destroy_algo.Dismiss();
  free_ctx.Dismiss();
  *ctx_out = ctx;
  return SUPER_RES_OK;
}

// Accepts INIT only, so the stream must be closed and the scratch unset before. A refusal frees
// nothing, and the session can still be used.
int super_res_term(super_res_ctx_impl* ctx) {
  BV_LOG_TRACE("%s\n", __func__);
  SUPER_RES_SESSION_REQUIRE_ARGS(ctx);
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_INIT, SUPER_RES_ERR_STATE,
             "%s: Attempting to terminate SuperRes from incorrect state\n", __func__);
  super_res_dma_destroy(&ctx->dma_ctx);
  super_res_algo_destroy(&ctx->algo_ctx);
  // Comes last, as it frees the context itself. Memory that the caller gave to init is left to the
  // caller.
  if (ctx->owned) bv::HeapFree(ctx);
  return SUPER_RES_OK;
}

void super_res_get_in_limits(const super_res_ctx_impl* ctx, image_fmt_t fmt,
                             super_res_limits_t* out) {
  if (IsLive(ctx) && out) *out = super_res_get_limits(*ctx, fmt, Side::kIn);
}

void super_res_get_out_limits(const super_res_ctx_impl* ctx, image_fmt_t fmt,
                              super_res_limits_t* out) {
  if (IsLive(ctx) && out) *out = super_res_get_limits(*ctx, fmt, Side::kOut);
}

bool super_res_query_in_fmt_supported(const super_res_ctx_impl* ctx, image_fmt_t fmt) {
  return super_res_query_fmt_supported(ctx, fmt, Side::kIn);
}

bool super_res_query_out_fmt_supported(const super_res_ctx_impl* ctx, image_fmt_t fmt) {
  return super_res_query_fmt_supported(ctx, fmt, Side::kOut);
}

bool super_res_query_open_params_supported(const super_res_ctx_impl* ctx,
                                           const super_res_open_params_t* params) {
  return ctx && params && verify_open_params(*ctx, *params, /*log=*/false) == SUPER_RES_OK;
}

bool bv::super_res::SupportsStream(const super_res_ctx_impl* ctx,
                                   const super_res_open_params_t& params) {
  if (!ctx) return false;
  // The models come with the scratch, and without them every stream would seem refused for its
  // sizes.
  BV_REQUIRE(ctx->state != SUPER_RES_STATE_INIT, false,
             "%s: No network is loaded, since no scratch is set: set the scratch before open\n",
             __func__);
  return verify_open_params(*ctx, params, /*log=*/true) == SUPER_RES_OK;
}

// Takes the factor from the wanted sizes before any rounding, then derives the output from the
// rounded input, so that the pair keeps its factor. With a factor of 2 and an alignment of 8,
// 1276x716 to 2552x1432 becomes 1280x720 to 2560x1440, with 1276x716 as the active area.
int super_res_get_aligned_open_params(const super_res_image_params_t* in,
                                      const super_res_image_params_t* out,
                                      super_res_open_params_t* params) {
  const std::optional<scale_factor_t> factor = FactorOf(*in, *out);
  BV_REQUIRE(factor, SUPER_RES_FAILED, "%s: Invalid scale factor\n", __func__);
  // Copies, since the wanted sizes may lie in `params`.
  const super_res_image_params_t wanted_in = *in, wanted_out = *out;
  const uint32_t width = bv::RoundUp(wanted_in.width, InputAlignment(*factor));
  const uint32_t height = bv::RoundUp(wanted_in.height, InputAlignment(*factor));
  params->in = {wanted_in.fmt, width, height};
  params->out = {wanted_out.fmt, get_out_dim(width, &*factor), get_out_dim(height, &*factor)};
  // A size that needed no rounding gives 0 here and leaves `active` as it was, so `active` means
  // something only together with this flag.
  params->active_en = !SameSize(params->in, wanted_in);
  if (params->active_en) params->active = wanted_in;
  return SUPER_RES_OK;
}

// An `active` as large as the input gives false even with `active_en` set. get_algo_open_params
// goes by `active_en` alone, so `pad_en` can be set where this returns false.
bool pad_required(const super_res_open_params_t* params) {
  return params->active_en && !SameSize(params->active, params->in);
}

// The controls are kept by the algorithm's context, which exists from init to term. That is why
// these four calls ask for a live session, but not for scratch or an open stream.
int super_res_get_default_ctrls(const super_res_ctx_impl* ctx, super_res_ctrls_t* out) {
  SUPER_RES_REQUIRE_CTRLS(ctx, out, "get controls");
  return super_res_algo_get_default_ctrls(&ctx->algo_ctx, out);
}

int super_res_ctrls_get_limits(const super_res_ctx_impl* ctx, super_res_ctrls_limits_t* out) {
  SUPER_RES_REQUIRE_CTRLS(ctx, out, "get controls limits");
  return super_res_algo_ctrls_get_limits(&ctx->algo_ctx, out);
}

int super_res_get_ctrls(const super_res_ctx_impl* ctx, super_res_ctrls_t* out) {
  SUPER_RES_REQUIRE_CTRLS(ctx, out, "get controls");
  return super_res_algo_get_ctrls(&ctx->algo_ctx, out);
}

int super_res_set_ctrls(super_res_ctx_impl* ctx, const super_res_ctrls_t* ctrls) {
  SUPER_RES_REQUIRE_CTRLS(ctx, ctrls, "set controls");
  return super_res_algo_set_ctrls(&ctx->algo_ctx, ctrls);
}
