// One call of the reconstruction, as its vector path and its scalar twin both see it.
#pragma once

#include <cstdint>

#include "morza/super_res/super_res_post_proc.h"
#include "platform/include/layout.h"

struct post_proc_args_t {
  const image_plane_desc_t* nn_desc;
  const void* nn;
  const image_plane_desc_t* bilinear_desc;
  const void* bilinear;
  const image_plane_desc_t* out_desc;
  void* out;
  const super_res_post_proc_params_t* params;
  const scratch_info_t* scratch;  // May be null.
  const thread_info_t* thread;    // May be null.
};
BV_ASSERT_DEVICE_LAYOUT(sizeof(post_proc_args_t) == 36);

// Whether the call may proceed; logs the first reason why not. In a valid call the network plane
// has no width, or the three planes fit a factor from 1 to 3.
extern "C" MORZA_API bool check_valid_args(const post_proc_args_t* args);

namespace bv::post_proc {

// Residuals are fractions of the range of codes, with this many bits after the point.
constexpr int kResidualBits = 24;

// A 10-bit value lies in the upper bits of its 16-bit sample.
constexpr int kTenBitShift = 6;

// Valid parameters in fixed point.
struct FixedPoint {
  explicit FixedPoint(const super_res_post_proc_params_t& params)
      : scale_q16(Convert(params.quant_scale, 16)),
        offset(params.quant_offset),
        gain_q8(Convert(params.ctrls.residual_gain, 8)),
        clip_lo_q24(Convert(params.ctrls.residual_clip_lower, kResidualBits)),
        clip_hi_q24(Convert(params.ctrls.residual_clip_upper, kResidualBits)) {}

  int32_t scale_q16;
  int32_t offset;
  int32_t gain_q8;
  int32_t clip_lo_q24;
  int32_t clip_hi_q24;

 private:
  // Not lround: a negative value is truncated too, so that -1 becomes 1 - 2^bits.
  static int32_t Convert(float value, int bits) {
    const double raised = static_cast<double>(value * static_cast<float>(1 << bits)) + 0.5;
    return static_cast<int32_t>(raised);
  }
};

}  // namespace bv::post_proc
