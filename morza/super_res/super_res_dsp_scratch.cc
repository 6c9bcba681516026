// How much scratch a session asks for, and how it takes it over and gives it back.
#include <algorithm>

#include "morza/runtime/rollback.h"
#include "morza/super_res/super_res_session.h"

using namespace bv::super_res;

namespace {

int get_algo_image_size(uint32_t width, uint32_t height, const super_res_limits_t& limits,
                        uint32_t* size) {
  image_fmt_desc_t desc = {};
  BV_TRY_RET(bv::DescribeBudgetFrame(limits, width, height, &desc),
             "%s: Failed to get algo image format descriptor, ret: %d\n");
  *size = bv::FrameSize(desc);
  return SUPER_RES_OK;
}

// The scratch for one working frame of the side, whatever the stream.
int get_worst_case_algo_image_size(const super_res_ctx_impl* ctx, Side side, uint32_t* size) {
  BV_REQUIRE(IsLive(ctx), SUPER_RES_FAILED, "%s: Received uninitialized/NULL args\n", __func__);
  const auto get = side == Side::kIn ? super_res_algo_get_worst_case_in_limits
                                     : super_res_algo_get_worst_case_out_limits;
  super_res_limits_t limits, dma;
  get(&ctx->algo_ctx, &limits);
  if (super_res_query_mosa_supported()) {
    if (int rc = super_res_dma_get_worst_case_limits(&dma)) return rc;
    limits = bv::Intersection(limits, dma);
  }
  uint32_t upright = 0, on_its_side = 0;
  if (int rc = get_algo_image_size(limits.max_width, limits.max_height, limits, &upright)) {
    return rc;
  }
  if (int rc = get_algo_image_size(limits.max_height, limits.max_width, limits, &on_its_side)) {
    return rc;
  }
  *size = bv::WithAlignmentSlack(std::max(upright, on_its_side), limits.addr_alignment);
  return SUPER_RES_OK;
}

int super_res_set_scratch_common(super_res_ctx_impl& ctx) {
  buf_desc_grp_alloc_req_t reqs[SUPER_RES_NUM_SCRATCH_BUFS];
  BV_TRY(super_res_get_scratch_req(&ctx, reqs, std::size(reqs)),
         "%s: Unable to get scratch buffer requirements\n");
  if (!bv::CheckScratchSizes(__func__, ctx.scratch_grp, reqs)) return SUPER_RES_ERR_SCRATCH;

  BV_TRY_AS(buf_desc_grp_map_get(&ctx.scratch_grp, /*flush=*/false), SUPER_RES_ERR_SCRATCH,
            "%s: Unable to map scratch group, ret: %d\n");
  bv::Rollback unmap([&] { buf_desc_grp_unmap(&ctx.scratch_grp); });
  BV_TRY_AS(super_res_algo_prepare(&ctx.algo_ctx), SUPER_RES_FAILED,
            "%s: Unable to prepare the algo context, ret: %d\n");

  unmap.Dismiss();
  ctx.state = SUPER_RES_STATE_SCRATCH_SET;
  return SUPER_RES_OK;
}

int TakeScratch(const char* caller, super_res_ctx_impl& ctx, const buf_desc_t* descs) {
  int rc = buf_desc_grp_init(&ctx.scratch_grp, descs, SUPER_RES_NUM_SCRATCH_BUFS);
  BV_REQUIRE(rc == BV_OK, SUPER_RES_ERR_NO_MEMORY,
             "%s: Unable to create buffer descriptor group, ret: %d\n", caller, rc);
  rc = super_res_set_scratch_common(ctx);
  if (rc != SUPER_RES_OK) buf_desc_grp_destroy(&ctx.scratch_grp);
  return rc;
}

}  // namespace

uint32_t super_res_get_num_scratch_req() { return SUPER_RES_NUM_SCRATCH_BUFS; }

int super_res_get_scratch_req(const super_res_ctx_impl* ctx, buf_desc_grp_alloc_req_t* reqs,
                              uint32_t capacity) {
  SUPER_RES_SESSION_REQUIRE_ARGS(reqs);
  BV_REQUIRE(capacity >= SUPER_RES_NUM_SCRATCH_BUFS, SUPER_RES_FAILED,
             "%s: Requirement array too small\n", __func__);
  uint32_t in_frame = 0, out_frame = 0;
  const int in_rc = get_worst_case_algo_image_size(ctx, Side::kIn, &in_frame);
  const int out_rc = get_worst_case_algo_image_size(ctx, Side::kOut, &out_frame);
  BV_TRY_RET(in_rc | out_rc, "%s: Failed to get worst case image size, ret: %d\n");
  BV_TRY_RET(super_res_algo_get_scratch_size(&ctx->algo_ctx, &reqs[SUPER_RES_SCRATCH_ALGO].size),
             "%s: Failed to get algo scratch size, ret: %d\n");

  reqs[SUPER_RES_SCRATCH_FRAMES].size = SUPER_RES_NUM_WORKING_FRAMES * (in_frame + out_frame) +
                                        SUPER_RES_NUM_STAGES * SUPER_RES_STAGE_STACK_BYTES +
                                        BV_THREAD_STACK_ALIGN;
  // The next multiple of the alignment that is strictly larger.
  const bv::mosadma_app::BufProp dma = super_res_dma_get_scratch_prop();
  reqs[SUPER_RES_SCRATCH_DMA].size = bv::RoundUp(dma.size + 1, dma.alignment);
  return SUPER_RES_OK;
}

int super_res_set_scratch_from_buf_desc_grp(super_res_ctx_impl* ctx, const buf_desc_grp_t* group,
                                            uint32_t first) {
  BV_LOG_TRACE("%s\n", __func__);
  SUPER_RES_SESSION_REQUIRE_ARGS(ctx && group);
  BV_REQUIRE(bv::HasBuffers(*group, first, SUPER_RES_NUM_SCRATCH_BUFS), SUPER_RES_ERR_SCRATCH,
             "%s: Scratch buffer descriptor group too small\n", __func__);
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_INIT, SUPER_RES_ERR_STATE,
             "%s: Attempting to set scratch from incorrect state\n", __func__);
  return TakeScratch(__func__, *ctx, group->descs + first);
}

int super_res_set_scratch_from_buf_desc_arr(super_res_ctx_impl* ctx, const buf_desc_t* descs,
                                            uint32_t count) {
  BV_LOG_TRACE("%s\n", __func__);
  SUPER_RES_SESSION_REQUIRE_ARGS(ctx && descs);
  BV_REQUIRE(ctx->state == SUPER_RES_STATE_INIT, SUPER_RES_ERR_STATE,
             "%s: Attempting to set scratch from incorrect state\n", __func__);
  BV_REQUIRE(count >= SUPER_RES_NUM_SCRATCH_BUFS, SUPER_RES_ERR_SCRATCH,
             "%s: Scratch buffer descriptor array too small\n", __func__);
  return TakeScratch(__func__, *ctx, descs);
}

int super_res_unset_scratch(super_res_ctx_impl* ctx) {
  BV_LOG_TRACE("%s\n", __func__);
  SUPER_RES_SESSION_REQUIRE_ARGS(ctx);
  BV_REQUIRE(
      ctx->state == SUPER_RES_STATE_SCRATCH_SET, SUPER_RES_ERR_STATE,
      "%s: Attempting to unset scratch from incorrect state, SuperResmust be closed first.\n",
      __func__);
  BV_TRY_AS(buf_desc_grp_unmap(&ctx->scratch_grp), SUPER_RES_FAILED,
            "%s: Unable to unmap scratch group, ret: %d\n");
  BV_TRY_AS(super_res_algo_unprepare(&ctx->algo_ctx), SUPER_RES_FAILED,
            "%s: Unable to unprepare algo, ret: %d\n");
  buf_desc_grp_destroy(&ctx->scratch_grp);
  ctx->state = SUPER_RES_STATE_INIT;
  return SUPER_RES_OK;
}
