// The tunables: their descriptors, and the buffer in which a host sets them.
#include <cstring>
#include <iterator>

#include "morza/runtime/memory.h"
#include "morza/service/context.h"

namespace {

enum TunableId : uint32_t { kL1Threshold, kGanThreshold, kConsecutiveFrames, kEvalFramerate };

constexpr uint32_t kOne = TELVO_TUNING_Q16_ONE;
constexpr telvo_tuning_param_desc_t kTunables[] = {
    {"MORZA_TUNE_VQA_L1_THRESHOLD", kL1Threshold, TELVO_TUNING_TYPE_Q16, 25 * kOne, 50 * kOne, 1},
    {"MORZA_TUNE_VQA_GAN_THRESHOLD", kGanThreshold, TELVO_TUNING_TYPE_Q16, 25 * kOne, 50 * kOne, 1},
    {"MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES", kConsecutiveFrames, TELVO_TUNING_TYPE_U32, 1, 10, 1},
    {"MORZA_TUNE_VQA_EVAL_FRAMERATE", kEvalFramerate, TELVO_TUNING_TYPE_U32, 1, 100, 1},
};

// The record count and one whole record.
constexpr uint32_t kShortestBuffer = 4 * sizeof(uint32_t);

// Reads words at any alignment.
class WordReader {
 public:
  WordReader(const void* bytes, uint32_t len)
      : next_(static_cast<const uint8_t*>(bytes)), left_(len / sizeof(uint32_t)) {}

  bool Has(uint32_t words) const { return words <= left_; }

  uint32_t Read() {
    uint32_t word;
    std::memcpy(&word, next_, sizeof word);
    next_ += sizeof word;
    --left_;
    return word;
  }

 private:
  const uint8_t* next_;
  uint32_t left_;
};

void Store(telvo_svc_morza_ctx_t* ctx, TunableId id, uint32_t value, const char* caller) {
  switch (id) {
    case kL1Threshold:
      ctx->L1_thresh = static_cast<float>(value) / kOne;
      BV_LOG_TRACE("%s, L1_thresh = %f\n", caller, ctx->L1_thresh);
      break;
    case kGanThreshold:
      ctx->GAN_thresh = static_cast<float>(value) / kOne;
      BV_LOG_TRACE("%s, GAN_thresh = %f\n", caller, ctx->GAN_thresh);
      break;
    case kConsecutiveFrames:
      ctx->n_consecutive_frames = value;
      BV_LOG_TRACE("%s, n_consecutive_frames = %lu\n", caller, value);
      break;
    case kEvalFramerate:
      ctx->eval_framerate = value;
      BV_LOG_TRACE("%s, eval_framerate = %lu\n", caller, value);
      break;
  }
}

}  // namespace

void bv::service::LogShortWindow(const telvo_svc_morza_ctx_t& ctx, const char* caller) {
  BV_LOG_ERROR(
      "%s: %s is %lu, and must be greater than %s, which is %lu. Every call fails until a tuning "
      "makes it so.\n",
      caller, kTunables[kEvalFramerate].name, ctx.eval_framerate,
      kTunables[kConsecutiveFrames].name, ctx.n_consecutive_frames);
}

void telvo_svc_get_num_tuning_params_morza(uint32_t* count) {
  TELVO_TRACE_CALL();
  BV_REQUIRE(count, , "%s: Null pointer.\n", __func__);
  *count = std::size(kTunables);
}

telvo_status_t telvo_svc_get_tuning_params_morza(void* descs, uint32_t len) {
  TELVO_TRACE_CALL();
  if (len < sizeof kTunables) return TELVO_SVC_ERR_UNSUPPORTED;
  TELVO_REQUIRE_POINTERS(descs);
  bv_opt_memcpy(descs, kTunables, sizeof kTunables);
  exit_trace.Dismiss();
  return TELVO_SVC_OK;
}

telvo_status_t telvo_svc_apply_tuning_params_frombuff_morza(telvo_svc_morza_ctx_t* ctx,
                                                            const void* buf, uint32_t len) {
  TELVO_TRACE_CALL();
  if (!ctx || !buf || len < kShortestBuffer) {
    BV_LOG_ERROR("%s: Invalid input parameters\n", __func__);
    exit_trace.Dismiss();
    return TELVO_SVC_ERR_BAD_PARAM;
  }

  WordReader words(buf, len);
  for (uint32_t records = words.Read(); records > 0 && words.Has(2); --records) {
    const uint32_t id = words.Read();
    const uint32_t num_values = words.Read();
    if (!words.Has(num_values)) break;
    BV_LOG_TRACE("%s: processing tunable with ID %u, Len %u.\n", __func__, id, num_values);
    BV_REQUIRE(id < std::size(kTunables), TELVO_SVC_ERR_UNSUPPORTED,
               "%s: tunable ID %u is invalid\n", __func__, id);
    BV_REQUIRE(num_values == kTunables[id].num_values, TELVO_SVC_ERR_UNSUPPORTED,
               "%s: %s contains incorrect body contents\n", __func__, kTunables[id].name);
    Store(ctx, TunableId{id}, words.Read(), __func__);  // Every tunable has one value.
  }
  return TELVO_SVC_OK;
}
