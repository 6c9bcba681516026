#include "morza/service/quality_control.h"

#include <algorithm>

namespace {

constexpr uint32_t kQualityPlain = 1;
constexpr uint32_t kLevelsPerQuality = TELVO_MAX_LEVEL / 2;

// The two halves of the scale are the same ramp of gains, from 0.1 to 2.0, on the two networks.
void translate_high_lvl_ctrl_to_morza_algo_ctrl(uint32_t level, uint32_t* quality, float* gain) {
  level = std::min<uint32_t>(level, TELVO_MAX_LEVEL);
  const auto step = static_cast<float>((level - 1) % kLevelsPerQuality);
  *quality = level > kLevelsPerQuality ? SUPER_RES_QUALITY_SMOOTHED : kQualityPlain;
  *gain = level == 0 ? 0.0f : 0.1f + step * 1.9f / (kLevelsPerQuality - 1);
  BV_LOG_TRACE("%s: Algo level quality: %ld gain: %f\n", __func__, *quality, *gain);
}

// Between the two thresholds, and for a score that is no number, the network stays.
void find_new_model(telvo_svc_morza_ctx_t* ctx, float score) {
  BV_LOG_TRACE("%s: VQA result: %f", __func__, score);
  super_res_ctrls_t ctrls = {};
  super_res_get_ctrls(ctx->super_res_handle, &ctrls);
  uint32_t& quality = ctrls.nn.quality;
  BV_LOG_TRACE("%s: Finding new model, current quality: %ld", __func__, quality);

  const bool smoothed = quality == SUPER_RES_QUALITY_SMOOTHED;
  if (smoothed ? score < ctx->GAN_thresh : score > ctx->L1_thresh) {
    quality = smoothed ? kQualityPlain : SUPER_RES_QUALITY_SMOOTHED;
    BV_LOG_TRACE("%s: New super_res quality: %ld", __func__, quality);
  } else {
    BV_LOG_TRACE("%s: Maintained current super_res quality: %ld", __func__, quality);
  }
  super_res_set_ctrls(ctx->super_res_handle, &ctrls);
}

}  // namespace

telvo_status_t set_morza_tuning_ctrl_to_vqa_algo_ctrl(telvo_svc_morza_ctx_t* ctx) {
  if (!ctx->vqa_enabled) return TELVO_SVC_OK;
  if (ctx->eval_framerate <= ctx->n_consecutive_frames) {
    bv::service::LogShortWindow(*ctx, __func__);
    return TELVO_SVC_ERR_UNSUPPORTED;
  }

  ctx->vqa_ctrls.postproc.temporal_filter.n_consecutive_frames = ctx->n_consecutive_frames;
  BV_REQUIRE(vqa_set_ctrls(ctx->vqa_handle, &ctx->vqa_ctrls) == BV_OK, TELVO_SVC_ERR_UNSUPPORTED,
             "%s: error setting VQA controls through core\n", __func__);
  ctx->frame_cnt = 0;
  vqa_reset(ctx->vqa_handle);
  return TELVO_SVC_OK;
}

telvo_status_t set_telvo_ctrl_to_morza_algo_ctrl(telvo_svc_morza_ctx_t* ctx, uint32_t mode,
                                                 uint32_t level) {
  BV_LOG_TRACE("%s: Updating parameters (mode=%d level=%d)\n", __func__, mode, level);
  super_res_ctrls_t ctrls;
  BV_REQUIRE(super_res_get_ctrls(ctx->super_res_handle, &ctrls) == BV_OK, TELVO_SVC_ERR_FAILED,
             "%s: Error retrieving default MORZA controls\n", __func__);

  uint32_t& quality = ctrls.nn.quality;
  float& gain = ctrls.post_proc.residual_gain;
  // The network that the stream is on, which passthrough only sets aside.
  const uint32_t in_use = ctx->passthrough ? ctx->held_quality : quality;
  switch (mode) {
    case TELVO_MODE_AUTO: {
      BV_LOG_TRACE("%s: Auto mode\n", __func__);
      uint32_t unused_quality;  // The assessment chooses it.
      translate_high_lvl_ctrl_to_morza_algo_ctrl(level, &unused_quality, &gain);
      quality = ctx->vqa_enabled ? in_use : kQualityPlain;
      break;
    }
    case TELVO_MODE_MANUAL:
      translate_high_lvl_ctrl_to_morza_algo_ctrl(level, &quality, &gain);
      break;
    case TELVO_MODE_PASSTHROUGH:
      // Without a residual the plain network leaves the bilinear upscale as it is, and the
      // smoothing one would still smooth it.
      gain = 0.0f;
      quality = kQualityPlain;
      BV_LOG_TRACE("%s: Passthrough mode, forcing bi-linear\n", __func__);
      break;
    default:
      return TELVO_SVC_ERR_UNSUPPORTED;
  }
  BV_REQUIRE(super_res_set_ctrls(ctx->super_res_handle, &ctrls) == BV_OK, TELVO_SVC_ERR_UNSUPPORTED,
             "%s: error setting MORZA controls setting through core\n", __func__);
  ctx->passthrough = mode == TELVO_MODE_PASSTHROUGH;
  ctx->held_quality = in_use;
  return TELVO_SVC_OK;
}

telvo_status_t telvo_svc_vqa_process(telvo_svc_morza_ctx_t* ctx, image_t* frame) {
  if (!ctx->vqa_active) return TELVO_SVC_OK;
  // The tunables are checked at a reset, and may have changed since. A window no longer than its
  // assessed part would have every frame assessed and nothing decided, and one of no length would
  // stop the count, which divides by it.
  if (ctx->eval_framerate <= ctx->n_consecutive_frames) {
    bv::service::LogShortWindow(*ctx, __func__);
    return TELVO_SVC_ERR_UNSUPPORTED;
  }
  if (ctx->frame_cnt++ % ctx->eval_framerate >= ctx->n_consecutive_frames) return TELVO_SVC_OK;

  vqa_algo_postproc_output_t result;
  BV_REQUIRE(vqa_process(ctx->vqa_handle, frame, &result) == BV_OK, TELVO_SVC_ERR_FAILED,
             "%s: vqa process failed\n", __func__);
  if (ctx->frame_cnt % ctx->eval_framerate == ctx->n_consecutive_frames) {
    find_new_model(ctx, result.score);
  }
  return TELVO_SVC_OK;
}
