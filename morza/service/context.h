// The state of one stream, and what the entry points share.
#pragma once

#include <cstdint>

#include "morza/runtime/log.h"
#include "morza/runtime/rollback.h"
#include "morza/service/telvo_svc_morza.h"
#include "morza/super_res/super_res_dsp.h"
#include "morza/vqa/vqa_dsp.h"

struct telvo_svc_morza_ctx_t {
  bool vqa_active = false;     // Frames are being assessed: auto mode, with vqa_enabled.
  bool vqa_enabled = false;    // The assessment accepted the input port.
  uint64_t frame_cnt = 0;      // Frames since the cadence started.
  vqa_ctrls_t vqa_ctrls = {};  // Its arrays are the session's own.

  // The tunables. The first `n_consecutive_frames` of every `eval_framerate` frames are assessed.
  uint32_t eval_framerate = 30;
  uint32_t n_consecutive_frames = 3;
  float GAN_thresh = 37.0f;  // Below this score the smoothing network is left.
  float L1_thresh = 38.0f;   // Above this one it is taken.

  // Passthrough runs the plain network, since the smoothing one smooths even an upscale without
  // residual. Auto mode goes on from `held_quality`, the network in use before passthrough.
  bool passthrough = false;
  uint32_t held_quality = 0;
  // The last call left a state other than TELVO_STATE_RESET: a run is under way, and in a
  // compressed stream the session holds the frame that the next call puts out.
  bool run_under_way = false;

  vqa_ctx* vqa_handle = nullptr;
  super_res_ctx_impl* super_res_handle = nullptr;

  telvo_port_params_t in_port = {};
  telvo_port_params_t out_port = {};
  telvo_buf_attr_t out_buf_attr = {};
  buf_desc_t own_scratch = {.fd = BUF_DESC_NO_FD};  // Compressed input is decoded into this.
  bool opened = false;
};

// Traces the entry of the enclosing function now, and its exit unless `exit_trace` is dismissed.
// Lambdas, which have a __func__ of their own, report under `entry_point`.
#define TELVO_TRACE_CALL()                  \
  const char* const entry_point = __func__; \
  BV_LOG_TRACE("%s: Enter\n", entry_point); \
  bv::Rollback exit_trace([&] { BV_LOG_TRACE("%s: Exit\n", entry_point); })

#define TELVO_REQUIRE_POINTERS(condition) \
  BV_REQUIRE(condition, TELVO_SVC_ERR_FAILED, "%s: Null pointer.\n", __func__)

namespace bv::service {

constexpr bool IsLinear(telvo_color_fmt_t fmt) {
  return fmt == TELVO_COLOR_YUV420_8BIT_A || fmt == TELVO_COLOR_YUV420_8BIT_B;
}

constexpr bool IsMosa(telvo_color_fmt_t fmt) {
  return fmt == TELVO_COLOR_MOSA_8BIT_A || fmt == TELVO_COLOR_MOSA_8BIT_B;
}

// Says which tunables refuse a window of the cadence that is no longer than its assessed part.
void LogShortWindow(const telvo_svc_morza_ctx_t& ctx, const char* caller);

// Describes the NV12 frame, in `own_scratch`, that a compressed input of this size is decoded into.
int DescribeDecodedFrame(uint32_t width, uint32_t height, image_fmt_desc_t* desc);

// Describes a linear NV12 frame of this size in buffers of these attributes: its stride is
// `strides[0]`, and its scanlines are the rows of that stride in `sizes[0]`.
int DescribeLinearFrame(uint32_t width, uint32_t height, const telvo_buf_attr_t& attr,
                        image_fmt_desc_t* desc);

}  // namespace bv::service
