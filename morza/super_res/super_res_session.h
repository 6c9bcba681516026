// The inside of a super-resolution session, for the files that implement it.
#pragma once

#include <cstdint>

#include "morza/super_res/super_res_algo.h"
#include "morza/super_res/super_res_checks.h"
#include "morza/super_res/super_res_dma.h"
#include "morza/super_res/super_res_dsp.h"

// The three scratch buffers.
enum super_res_scratch_buf_t {
  SUPER_RES_SCRATCH_ALGO,
  SUPER_RES_SCRATCH_FRAMES,  // The working frames, then the stacks of the stages' workers.
  SUPER_RES_SCRATCH_DMA,
};

constexpr uint32_t SUPER_RES_NUM_WORKING_FRAMES = SUPER_RES_MAX_OUT_LATENCY + 1;  // On each side.
constexpr uint32_t SUPER_RES_NUM_STAGES = 3;
constexpr uint32_t SUPER_RES_STAGE_STACK_BYTES = 32768;

// Init zeroes it. No stage outlives the call that posted it, so between calls every worker is idle.
struct super_res_ctx_impl {
  super_res_state_t state;
  super_res_open_params_t open_params;
  buf_desc_grp_t scratch_grp;  // Owned from set scratch to unset; the buffers stay the host's.

  // The input stage. The limits here and below are the algorithm's own, without the DMA's.
  image_t in_frames[SUPER_RES_NUM_WORKING_FRAMES];
  bv_thread_group_impl_t decode_tg;
  super_res_limits_t in_limits;

  // The output stage.
  image_t out_frames[SUPER_RES_NUM_WORKING_FRAMES];
  bv_thread_group_impl_t encode_tg;
  super_res_limits_t out_limits;

  bv_thread_group_impl_t algo_tg;  // Stays idle: the algorithm runs on the calling thread.

  uint32_t frame_cnt;    // Successful calls since the last reset.
  uint32_t out_latency;  // Pinned while `frame_cnt` is not 0.
  // The working frame that the last call left for the next, or null: a result that awaits encoding
  // when the output is compressed, and otherwise an input that awaits the algorithm.
  image_t* pending;

  super_res_algo_ctx_t algo_ctx;
  super_res_dma_ctx_t dma_ctx;
  bool owned;  // Init took the context from the heap.
  bool lpm;
};

// SUPER_RES_REQUIRE_ARGS without the line end, for every call but those on the controls.
#define SUPER_RES_SESSION_REQUIRE_ARGS(present) \
  BV_REQUIRE(present, SUPER_RES_ERR_NULL_ARG, "%s: Received NULL args", __func__)

namespace bv::super_res {

enum class Side { kIn, kOut };

// The same stream with its frames decoded.
super_res_algo_open_params_t get_algo_open_params(const super_res_open_params_t& params);

// SUPER_RES_OK if the session can take the stream. Otherwise the reason, which `log` also prints.
int verify_open_params(const super_res_ctx_impl& ctx, const super_res_open_params_t& params,
                       bool log);

}  // namespace bv::super_res
