// The results and records that the super-resolution session and its algorithm share.
#pragma once

#include <cstdint>

#include "morza/image/format.h"
#include "morza/runtime/status.h"
#include "morza/super_res/super_res_post_proc.h"

constexpr int SUPER_RES_OK = BV_OK;
constexpr int SUPER_RES_FAILED = BV_FAILED;
constexpr int SUPER_RES_ERR_NULL_ARG = 2;
constexpr int SUPER_RES_ERR_NO_MEMORY = 3;
constexpr int SUPER_RES_ERR_UNSUPPORTED_FMT = 5;
constexpr int SUPER_RES_ERR_UNSUPPORTED_RES = 6;  // Of one side, or of the two as a pair.
constexpr int SUPER_RES_ERR_INVALID_INPUT = 9;    // Not the frame that the open announced.
constexpr int SUPER_RES_ERR_INVALID_OUTPUT = 10;
constexpr int SUPER_RES_ERR_SCRATCH = 11;  // Too small, too few buffers, or not mapped.
constexpr int SUPER_RES_ERR_STATE = 12;

// A context climbs and descends these one at a time.
enum super_res_state_t : uint32_t {
  SUPER_RES_STATE_INIT = 0,
  SUPER_RES_STATE_SCRATCH_SET = 1,  // The models are loaded.
  SUPER_RES_STATE_OPENED = 2,
};

struct super_res_image_params_t {
  image_fmt_t fmt;
  uint32_t width;
  uint32_t height;
  bool operator==(const super_res_image_params_t&) const = default;
};

// This quality has models of its own, whose output the reconstruction smooths.
constexpr uint32_t SUPER_RES_QUALITY_SMOOTHED = 3;

struct super_res_nn_ctrls_t {
  uint32_t quality;  // From 0 to 3.
  bool operator==(const super_res_nn_ctrls_t&) const = default;
};

struct super_res_nn_ctrls_limits_t {
  uint32_t quality_min;
  uint32_t quality_max;
  bool operator==(const super_res_nn_ctrls_limits_t&) const = default;
};

struct super_res_ctrls_t {
  super_res_nn_ctrls_t nn;
  super_res_post_proc_ctrls_t post_proc;
  bool operator==(const super_res_ctrls_t&) const = default;
};
static_assert(sizeof(super_res_ctrls_t) == 16);

struct super_res_ctrls_limits_t {
  super_res_nn_ctrls_limits_t nn;
  super_res_post_proc_ctrls_limits_t post_proc;
  bool operator==(const super_res_ctrls_limits_t&) const = default;
};
static_assert(sizeof(super_res_ctrls_limits_t) == 24);

namespace bv::super_res {

constexpr super_res_image_params_t ParamsOf(const image_fmt_desc_t& desc) {
  return {desc.fmt, desc.width, desc.height};
}

constexpr bool SameSize(const super_res_image_params_t& a, const super_res_image_params_t& b) {
  return a.width == b.width && a.height == b.height;
}

constexpr bool FitsInside(const super_res_image_params_t& inner,
                          const super_res_image_params_t& outer) {
  return inner.width <= outer.width && inner.height <= outer.height;
}

}  // namespace bv::super_res
