// The reconstruction: adds the network's residual to the bilinear luma, and may smooth the sum.
//
// The network plane holds r × r interleaved channels for each of its pixels, so it is r times as
// wide as the output and r times less high. Channel sy × r + sx of its pixel (y, x) belongs to
// output pixel (y × r + sy, x × r + sx). The factor r, from 1 to 3, is inferred from the widths.
#pragma once

#include <cstdint>

#include "morza/image/plane.h"
#include "morza/kernels/frame.h"

// The clip bounds are fractions of the output's whole range of codes.
struct super_res_post_proc_ctrls_t {
  float residual_gain;
  float residual_clip_lower;
  float residual_clip_upper;  // Not below the lower bound.
  bool operator==(const super_res_post_proc_ctrls_t&) const = default;
};
static_assert(sizeof(super_res_post_proc_ctrls_t) == 12);

struct super_res_post_proc_ctrls_limits_t {
  float residual_gain_min;
  float residual_gain_max;
  float residual_clip_min;
  float residual_clip_max;
  bool operator==(const super_res_post_proc_ctrls_limits_t&) const = default;
};
static_assert(sizeof(super_res_post_proc_ctrls_limits_t) == 16);

struct super_res_post_proc_params_t {
  // A network element q stands for quant_scale × (q + quant_offset) of the range of codes.
  float quant_scale;     // From 0 to 0.04.
  int32_t quant_offset;  // From -255 to 255.
  super_res_post_proc_ctrls_t ctrls;
  uint32_t smoothing;  // Non-zero: an r × r box filter follows.
  uint32_t bitwidth;   // 8, or 10 in the upper bits of 16-bit samples.
};
static_assert(sizeof(super_res_post_proc_params_t) == 28);

extern "C" {

// These fail for a null record.
MORZA_API int super_res_post_proc_get_default_ctrls(super_res_post_proc_ctrls_t* out);
MORZA_API int super_res_post_proc_ctrls_get_limits(super_res_post_proc_ctrls_limits_t* out);

// Gives BV_OK for controls within the limits, and otherwise logs what is wrong with them.
MORZA_API int super_res_post_proc_validate_ctrls(const super_res_post_proc_ctrls_t* ctrls);

MORZA_API bool super_res_post_proc_query_d2s_factor_supported(uint32_t r);
MORZA_API bool super_res_post_proc_query_bpp_supported(uint32_t bytes);

// The scratch, at any address, that `threads` workers need for output rows of `width` pixels.
MORZA_API uint32_t super_res_post_proc_get_scratch_size(uint32_t width, uint32_t r,
                                                        uint32_t bytes_per_pixel, uint32_t threads);

// Writes `out`, which has the geometry of `bilinear` and overlaps neither input. Network elements
// have one byte. Smoothing needs a few lines for each worker, from `scratch` or else from the heap.
// Without `thread` the calling thread does the work. Invalid arguments are logged and leave `out`
// untouched.
MORZA_API int super_res_post_proc(const image_plane_desc_t* nn_desc, const void* nn,
                                  const image_plane_desc_t* bilinear_desc, const void* bilinear,
                                  const image_plane_desc_t* out_desc, void* out,
                                  const super_res_post_proc_params_t* params,
                                  const scratch_info_t* scratch, const thread_info_t* thread);

// The scalar twin, which also takes two-byte network elements for 10-bit output. It validates
// `scratch` and `thread` but uses neither, and smooths through two lines from the heap.
MORZA_API int super_res_post_proc_ref(const image_plane_desc_t* nn_desc, const void* nn,
                                      const image_plane_desc_t* bilinear_desc, const void* bilinear,
                                      const image_plane_desc_t* out_desc, void* out,
                                      const super_res_post_proc_params_t* params,
                                      const scratch_info_t* scratch, const thread_info_t* thread);

}  // extern "C"
