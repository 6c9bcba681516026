/*
 * Adapts the session's plain calls to the MosadmaApp object that the slot points to, and folds its
 * statuses into VQA_OK or VQA_FAILED. The format, limit and size queries never read the slot's
 * object, so they work without one. Open, close, decode and the sleep calls go through it
 * unchecked, and therefore need an init that succeeded.
 */
#include "morza/vqa/vqa_dma.h"

#include "morza/vqa/utils/vqa_common_utils.h"

using bv::Status;
using bv::dma::MosadmaApp;

namespace {

int ResultOf(Status status) { return status == Status::kOk ? VQA_OK : VQA_FAILED; }

}  // namespace

bool vqa_dma_supported() { return MosadmaApp::Supported(); }

int vqa_dma_init(vqa_dma_slot_t* slot) { return ResultOf(bv::dma::Create(*slot)); }

void vqa_dma_destroy(vqa_dma_slot_t* slot) { bv::dma::Destroy(*slot); }

bool vqa_dma_query_fmt_supported(const vqa_dma_slot_t* /*slot*/, image_fmt_t fmt) {
  return bv::IsYuv420(bv::dma::LinearTwin(fmt));
}

void vqa_dma_get_limits(const vqa_dma_slot_t* slot, image_fmt_t fmt, bool relaxed,
                        vqa_limits_t* out) {
  *out = bv::kNullLimits;
  // A linear format passes the format query too, so the compression check is what keeps it at
  // limits that admit nothing.
  if (!slot || !bv::IsCompressed(fmt) || !vqa_dma_query_fmt_supported(slot, fmt)) return;
  const auto [status, limits] = bv::dma::JointLimits({fmt});
  if (status != Status::kOk) return;
  *out = bv::ToFrameLimits(limits);
  if (relaxed) out->width_alignment = out->height_alignment = out->stride_alignment = 1;
}

void vqa_dma_get_worst_case_limits(const vqa_dma_slot_t* /*slot*/, vqa_limits_t* out) {
  const auto [status, limits] = bv::dma::JointLimits(
      {IMAGE_FMT_NV12_MOSA, IMAGE_FMT_NV21_MOSA, IMAGE_FMT_P010_MOSA, IMAGE_FMT_ZR10_MOSA});
  // On failure `*out` keeps what it held, so the caller presets it.
  if (status == Status::kOk) *out = bv::ToFrameLimits(limits);
}

int vqa_dma_get_scratch_size(const vqa_dma_slot_t* /*slot*/, uint32_t* size) {
  // The extra alignment bytes let the block start at an aligned address wherever the buffer
  // begins.
  const bv::mosadma_app::BufProp needed = MosadmaApp::GetScratchBufProp();
  *size = needed.size + needed.alignment;
  return VQA_OK;
}

int vqa_dma_open(vqa_dma_slot_t* slot, const image_fmt_desc_t* linear_desc,
                 image_fmt_t compressed_fmt, vqa_scratch_mgr_t* scratch) {
  const bv::mosadma_app::BufProp needed = MosadmaApp::GetScratchBufProp();
  // The use case works in this block, so the scratch must outlive it.
  void* block = vqa_scratch_mgr_alloc(scratch, needed.size, needed.alignment);
  if (!block) return VQA_FAILED;
  return ResultOf((*slot)->OpenUsecase(
      bv::dma::Usecase({linear_desc->fmt, compressed_fmt}, VQA_MAX_FRAME_SIDE, VQA_MAX_FRAME_SIDE),
      {block, needed.size}));
}

int vqa_dma_close(vqa_dma_slot_t* slot) { return ResultOf((*slot)->CloseUsecase()); }

int vqa_dma_decode(vqa_dma_slot_t* slot, const image_t* compressed_in, image_t* linear_out) {
  return ResultOf((*slot)->Decode(*compressed_in, *linear_out, bv::dma::kCleanCaches));
}

int vqa_dma_enter_lpm(vqa_dma_slot_t* slot) { return ResultOf((*slot)->EnterSleep()); }

int vqa_dma_exit_lpm(vqa_dma_slot_t* slot) { return ResultOf((*slot)->ExitSleep()); }
