// The entry points that need no stream.
#include <iterator>

#include "morza/service/context.h"
#include "morza/service/telvo_utils.h"

void telvo_svc_get_inout_bufs_req_morza(telvo_inout_bufs_req_t* req) {
  BV_REQUIRE(req, , "%s: Null pointer.\n", __func__);
  *req = {.in = 2, .out = 1};
  BV_LOG_TRACE("%s: (in, in_meta_sets, out, out_meta_sets) = (%d, %d, %d, %d)", __func__, req->in,
               req->in_meta_sets.count, req->out, req->out_meta_sets.count);
}

uint32_t telvo_svc_get_ctx_size_morza() {
  BV_LOG_TRACE("%s: Called\n", __func__);
  return 1;
}

void telvo_svc_set_logflag_morza(uint32_t mask) {
  TELVO_TRACE_CALL();
  bv_log_set_mask(mask);
}

telvo_status_t telvo_svc_get_perf_requirements_morza(const telvo_perf_params_t* params,
                                                     telvo_perf_req_t* perf) {
  constexpr float kPixels[] = {1280 * 720, 1920 * 1080};
  constexpr float kMips[] = {300, 300};
  constexpr float kGigabytesPerSecond[] = {1.6f, 1.6f};
  TELVO_REQUIRE_POINTERS(params && perf);

  const auto pixels =
      static_cast<float>(static_cast<int32_t>(uint32_t{params->width} * params->height));
  const float bandwidth =
      get_interpolated_target(pixels, kPixels, kGigabytesPerSecond, std::size(kPixels));
  const float mips = get_interpolated_target(pixels, kPixels, kMips, std::size(kPixels));
  *perf = {.header = 1,
           .mips = static_cast<uint32_t>(mips),
           .max_bw_Bps = static_cast<uint64_t>(bandwidth * 1e9f),
           .percent_usage = 100};
  BV_LOG_TRACE("%s: mips=%u, max_bw_Bps=%llu, percent_usage=%u\n", __func__, perf->mips,
               perf->max_bw_Bps, perf->percent_usage);
  return TELVO_SVC_OK;
}
