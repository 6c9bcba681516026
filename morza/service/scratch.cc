// The scratch that the host lends: the assessment's buffers, then the super-resolution's, then one
// of the service's own.
#include <algorithm>

#include "morza/image/format_builders.h"
#include "morza/service/context.h"
#include "morza/super_res/super_res_dma.h"

namespace {

// The three groups are numbered end to end, and an index means the same buffer in the lengths as
// in the set that the host lends. kOwn is thus both the index of the last buffer and the number of
// buffers that go to the two sessions.
constexpr uint32_t kFirstSuperRes = VQA_NUM_SCRATCH_BUFS;
constexpr uint32_t kOwn = kFirstSuperRes + SUPER_RES_NUM_SCRATCH_BUFS;
constexpr uint32_t kNumBufs = kOwn + 1;

// Enough for the largest input, upright or on its side.
bool GetOwnRequirement(const telvo_svc_morza_ctx_t* ctx, buf_desc_grp_alloc_req_t* req) {
  super_res_limits_t limits;
  super_res_get_in_limits(ctx->super_res_handle, IMAGE_FMT_NV12, &limits);
  // A square of the longer side covers both orientations: limits of 1920 by 1080 give a side of
  // 1920, so a frame of 1080 by 1920 fits too.
  const uint32_t side = std::max(limits.max_width, limits.max_height);
  image_fmt_desc_t desc;
  if (bv::service::DescribeDecodedFrame(side, side, &desc) != BV_OK) return false;
  req->size = image_fmt_desc_get_total_plane_size(&desc);
  return true;
}

}  // namespace

// Pads the stride and the height to what the DMA demands: with a stride alignment of 128, a width
// of 1000 gets a stride of 1024. An error from the limits query is passed on with `desc`
// untouched.
int bv::service::DescribeDecodedFrame(uint32_t width, uint32_t height, image_fmt_desc_t* desc) {
  super_res_limits_t dma;
  if (int rc = super_res_dma_get_limits(IMAGE_FMT_NV12, &dma)) return rc;
  return image_fmt_nv12_get_desc(width, height, RoundUp(width, dma.stride_alignment),
                                 RoundUp(height, dma.height_alignment), desc);
}

uint32_t telvo_svc_get_scratch_bufs_req_morza(telvo_svc_morza_ctx_t* ctx) {
  BV_LOG_TRACE("%s: Called\n", __func__);
  TELVO_REQUIRE_POINTERS(ctx);
  return kNumBufs;
}

void telvo_svc_get_scratch_bufs_len_morza(telvo_svc_morza_ctx_t* ctx, uint32_t* lens) {
  TELVO_TRACE_CALL();
  BV_REQUIRE(ctx && lens, , "%s: Null pointer.\n", __func__);

  // Every owner is asked, so that the log names each one that fails.
  bool complete = true;
  // A failure sticks, whatever later owners answer. The log takes `entry_point` because __func__
  // in a lambda names the lambda's own operator.
  const auto note = [&](bool answered, const char* owner) {
    if (!answered)
      BV_LOG_ERROR("%s: Unable to retrieve scratch allocation for %s\n", entry_point, owner);
    complete = complete && answered;
  };
  buf_desc_grp_alloc_req_t reqs[kNumBufs];
  note(vqa_get_scratch_req(ctx->vqa_handle, VQA_NUM_SCRATCH_BUFS, reqs) == BV_OK, "VQA");
  note(super_res_get_scratch_req(ctx->super_res_handle, &reqs[kFirstSuperRes],
                                 SUPER_RES_NUM_SCRATCH_BUFS) == BV_OK,
       "MORZA");
  note(GetOwnRequirement(ctx, &reqs[kOwn]), "telvo_svc_morza");
  // An owner that failed may have left its records unfilled, so one failure zeroes every length
  // and no record is read.
  for (uint32_t i = 0; i < kNumBufs; ++i) lens[i] = complete ? reqs[i].size : 0;
}

telvo_status_t telvo_svc_set_scratch_bufs_morza(telvo_svc_morza_ctx_t* ctx,
                                                const telvo_scratch_buf_t* bufs) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx && bufs);
  buf_desc_t descs[kOwn];
  for (uint32_t i = 0; i < kOwn; ++i)
    descs[i] = {bufs[i].fd, bufs[i].addr, bufs[i].len, bufs[i].offset};

  BV_REQUIRE(
      vqa_set_scratch_from_buf_desc_arr(ctx->vqa_handle, VQA_NUM_SCRATCH_BUFS, descs) == BV_OK,
      TELVO_SVC_ERR_FAILED, "%s: Failed to set vqa scratch buffers\n", __func__);
  // If super-resolution refuses its buffers, the assessment gives its own back, so that a failed
  // call does not leave it holding memory that the host may free.
  bv::Rollback unset_vqa([&] { vqa_unset_scratch(ctx->vqa_handle); });
  BV_REQUIRE(super_res_set_scratch_from_buf_desc_arr(ctx->super_res_handle, &descs[kFirstSuperRes],
                                                     SUPER_RES_NUM_SCRATCH_BUFS) == BV_OK,
             TELVO_SVC_ERR_FAILED, "%s: Failed to set morza scratch buffers\n", __func__);
  unset_vqa.Dismiss();

  // Only a compressed stream uses this one, and checks it then.
  ctx->own_scratch = {BUF_DESC_NO_FD, bufs[kOwn].addr, bufs[kOwn].len};
  return TELVO_SVC_OK;
}

// Each step runs even when one before it failed, and any failure decides the result. The service's
// own buffer is forgotten in either case.
telvo_status_t telvo_svc_unset_scratch_bufs_morza(telvo_svc_morza_ctx_t* ctx) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx);
  telvo_status_t status = TELVO_SVC_OK;
  const auto note = [&](int rc) {
    if (rc == BV_OK) return;
    BV_LOG_ERROR("%s: Failed to unset scratch buffers\n", entry_point);
    status = TELVO_SVC_ERR_FAILED;
  };
  note(vqa_unset_scratch(ctx->vqa_handle));
  note(super_res_unset_scratch(ctx->super_res_handle));
  buf_desc_nullify(&ctx->own_scratch);
  return status;
}
