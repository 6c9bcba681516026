// The stage's scratch budget, and the layout of its workspace.
#include "morza/engine/workers.h"
#include "morza/image/format_builders.h"
#include "morza/kernels/image_convert/image_convert.h"
#include "morza/kernels/image_plane_pack/image_plane_pack.h"
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "morza/runtime/rollback.h"
#include "morza/vqa/preproc/vqa_algo_preproc.h"
#include "morza/vqa/preproc/vqa_algo_preproc_hpf.h"
#include "morza/vqa/utils/vqa_thread_group.h"

using namespace vqa_algo_preproc;

namespace {

using Workspace = vqa_algo_preproc_workspace_t;

constexpr uint32_t kStackBytes = 32 * 1024;  // Of each worker.
constexpr uint32_t kPatchBytes = kPatchSide * kPatchSide;
constexpr uint32_t kChromaCopyBytes = 2 * kPatchBytes;
// The U and V planes take over the luma's stride. CutPatch leaves the luma in place only up to
// kMaxInPlaceStride, so this is the most that kPatchSide rows used in place can ask for.
constexpr uint32_t kUV444PlaneBytes = kMaxInPlaceStride * kPatchSide;

// The size query, BudgetHolds and the open each ask anew, so their totals agree only while
// bv::VectorWorkerCount() gives the same answer.
uint32_t NumThreads() {
  const uint32_t count = bv::VectorWorkerCount();
  BV_LOG_TRACE("num_threads: %lu\n", count);
  return count;
}

uint32_t UpscaleScratchSize(uint32_t num_threads) {
  return image_plane_upscale_bilinear_get_scratch_size(kPatchSide, kPatchSide, 2, 1, 2, 1,
                                                       /*components_per_pix=*/2, num_threads);
}

uint32_t PackScratchSize() { return image_plane_pack_get_scratch_size(kPatchSide, /*bpp=*/1); }

// Each Take says whether the scratch had the piece.
bool Take(vqa_scratch_mgr_t* scratch, uint32_t size, uint8_t*& piece) {
  piece = static_cast<uint8_t*>(vqa_scratch_mgr_alloc(scratch, size, bv::kVectorBytes));
  return piece != nullptr;
}

bool Take(vqa_scratch_mgr_t* scratch, uint32_t size, scratch_info_t& piece) {
  // The size is kept beside the pointer, as FindMaxPatch and SumRoIPatch later hand both to
  // functions that check the length.
  piece = {vqa_scratch_mgr_alloc(scratch, size, bv::kVectorBytes), size};
  return piece.ptr != nullptr;
}

// The sizes of the pieces that follow the frame. The query of the open parameters and the open take
// them from here, so that the two cannot disagree.
int DescribeWorkFrame(const vqa_open_params_t& frame, image_fmt_desc_t* desc) {
  // A width of 1000 gets a stride of 1024. The height is not padded.
  const uint32_t stride = bv::RoundUp(frame.width, bv::kVectorBytes);
  return image_fmt_nv12_get_desc(frame.width, frame.height, stride, frame.height, desc);
}

// Asks for the whole frame even when a region is enabled. The filter clamps a region to the plane,
// so a region's output is never larger than this.
int GetHPFPlaneSize(const vqa_open_params_t& frame, const vqa_algo_preproc_filter_ctrls_t& filter,
                    uint32_t* size) {
  return vqa_algo_preproc_hpf_get_scratch_req(frame.width, frame.height, &filter, &kWholeFrame,
                                              size);
}

int GetPatchScratchSize(const vqa_open_params_t& frame, uint32_t num_threads, uint32_t* size) {
  return vqa_algo_preproc_patch_norm_max_patch_get_scratch_req(frame.width, frame.height,
                                                               num_threads, size);
}

// The bytes of a workspace whose pieces that follow the frame have these sizes, each piece at a
// multiple of 128 as the open takes them.
uint32_t WorkspaceBytes(const vqa_limits_t& limits, uint32_t work_frame, uint32_t hpf_plane,
                        uint32_t patch_scratch, uint32_t num_threads) {
  // The pieces that the Init functions take are counted here. A new piece needs an entry too, or
  // the open could run out of scratch that it had just found sufficient. Planes counted together,
  // such as 3 * kPatchBytes, leave no gaps between them, because kPatchSide is a multiple of
  // kVectorBytes.
  return bv::ScratchBudget(
      limits, {work_frame, hpf_plane, patch_scratch, num_threads * kStackBytes,
               // The chroma upscale.
               kChromaCopyBytes, 2 * kUV444PlaneBytes, UpscaleScratchSize(num_threads),
               // The conversion and the pack.
               kPatchBytes, 3 * kPatchBytes, image_convert_yuv444p_to_rgb888p_get_scratch_size(),
               PackScratchSize()});
}

// Lays out the NV12 frame that receives a P010 input as 8-bit samples. It is made whatever format
// was opened, since the processing merely reports a frame of another supported format and goes on.
int InitImageDownshift(Workspace& work, const vqa_open_params_t& frame,
                       vqa_scratch_mgr_t* scratch) {
  image_fmt_desc_t desc;
  BV_REQUIRE(DescribeWorkFrame(frame, &desc) == BV_OK, VQA_FAILED,
             "%s: Failed to get worst case scratch size for image downshift\n", __func__);
  const uint32_t size = image_fmt_desc_get_total_plane_size(&desc);
  BV_REQUIRE(Take(scratch, size, work.work_frame_buf), VQA_ERR_NO_MEMORY,
             "%s: Failed to allocate stack for image downshift\n", __func__);
  BV_REQUIRE(bv::InitImageAt(&work.work_frame, desc, work.work_frame_buf, size) == BV_OK,
             VQA_FAILED, "%s: Failed to init image_t for image downshift\n", __func__);
  return VQA_OK;
}

int InitHPFPlane(Workspace& work, const vqa_open_params_t& frame,
                 const vqa_algo_preproc_filter_ctrls_t& filter, vqa_scratch_mgr_t* scratch) {
  uint32_t size = 0;
  BV_TRY_RET(GetHPFPlaneSize(frame, filter, &size),
             "%s: Unable to calculate hpf scrtach req, ret=%d\n");
  BV_REQUIRE(Take(scratch, size, work.hpf_plane), VQA_ERR_NO_MEMORY,
             "%s: Failed to allocate stack for hpf plane\n", __func__);
  return VQA_OK;
}

int InitPatchNormScratch(Workspace& work, const vqa_open_params_t& frame, uint32_t num_threads,
                         vqa_scratch_mgr_t* scratch) {
  uint32_t size = 0;
  BV_TRY_RET(GetPatchScratchSize(frame, num_threads, &size),
             "%s: Unable to calculate patch norm scrtach req, ret=%d\n");
  BV_REQUIRE(Take(scratch, size, work.patch_scratch), VQA_ERR_NO_MEMORY,
             "%s: Failed to allocate stack for patch norm scratch\n", __func__);
  return VQA_OK;
}

int InitThreadGroup(Workspace& work, uint32_t num_threads, vqa_scratch_mgr_t* scratch) {
  // One block holds the stacks of all workers: 4 of them take 4 * 32 KiB = 128 KiB. It does not go
  // through Take, because stacks have an alignment of their own.
  const uint32_t size = num_threads * kStackBytes;
  void* stacks = vqa_scratch_mgr_alloc(scratch, size, BV_THREAD_STACK_ALIGN);
  BV_REQUIRE(stacks, VQA_ERR_NO_MEMORY, "%s: Failed to allocate stack for thread group\n",
             __func__);
  BV_TRY_AS(vqa_thread_group_init(&work.thread_group, num_threads, stacks, size), VQA_ERR_RESOURCE,
            "%s: Failed to initialize thread group, ret: %d\n");
  // Set only once the group exists, because CloseWorkspace destroys the group by this flag and
  // CheckWorkersReady lets the later steps use it.
  work.thread_group_ready = true;
  return VQA_OK;
}

// Needs InitThreadGroup first: the upscaler's scratch size and its thread info both come from the
// group. `chroma_copy` is for patches that CutPatch cannot leave in place, and `uv444_planes`
// receive the upscaled U and V.
int InitUV444Upscaling(Workspace& work, vqa_scratch_mgr_t* scratch) {
  if (!CheckWorkersReady(__func__, work)) return VQA_ERR_STATE;
  BV_REQUIRE(Take(scratch, kChromaCopyBytes, work.chroma_copy), VQA_ERR_NO_MEMORY,
             "%s: Failed to allocate NV12 UV plane scratch\n", __func__);
  for (size_t i = 0; i < std::size(work.uv444_planes); ++i) {
    BV_REQUIRE(Take(scratch, kUV444PlaneBytes, work.uv444_planes[i]), VQA_ERR_NO_MEMORY,
               "%s: Failed to allocate UV444 UV plane pointer %d\n", __func__, i);
  }
  BV_REQUIRE(Take(scratch, UpscaleScratchSize(work.thread_group.num_threads), work.upscale.scratch),
             VQA_ERR_NO_MEMORY, "%s: Failed to allocate UV upscale scratch\n", __func__);
  work.upscale.threads = AllWorkers(work);
  return VQA_OK;
}

int InitCSC(Workspace& work, vqa_scratch_mgr_t* scratch) {
  if (!CheckWorkersReady(__func__, work)) return VQA_ERR_STATE;
  // Taken even if no patch ever needs copying, since that depends on where the top patch of each
  // frame lies.
  BV_REQUIRE(Take(scratch, kPatchBytes, work.luma_copy), VQA_ERR_NO_MEMORY,
             "%s: Failed to allocate NV12 Y plane scratch\n", __func__);
  for (size_t i = 0; i < std::size(work.rgb_planes); ++i) {
    BV_REQUIRE(Take(scratch, kPatchBytes, work.rgb_planes[i]), VQA_ERR_NO_MEMORY,
               "%s: Failed to allocate RGB plane pointer %d\n", __func__, i);
  }
  BV_REQUIRE(Take(scratch, image_convert_yuv444p_to_rgb888p_get_scratch_size(), work.csc.scratch),
             VQA_ERR_NO_MEMORY, "%s: Failed to allocate CSC scratch\n", __func__);
  work.csc.threads = AllWorkers(work);
  return VQA_OK;
}

int InitTensorPack(Workspace& work, vqa_scratch_mgr_t* scratch) {
  if (!CheckWorkersReady(__func__, work)) return VQA_ERR_STATE;
  BV_REQUIRE(Take(scratch, PackScratchSize(), work.pack.scratch), VQA_ERR_NO_MEMORY,
             "%s: Failed to allocate tensor pack scratch\n", __func__);
  work.pack.threads = AllWorkers(work);
  return VQA_OK;
}

// Serves for a whole workspace and for any beginning of one.
void CloseWorkspace(Workspace& work) {
  // The image and the threads are ended here. The buffers came from the scratch manager, which
  // gets nothing back from this function.
  image_destroy(&work.work_frame);
  if (work.thread_group_ready) vqa_thread_group_destroy(&work.thread_group);
  // Comes last, as it wipes the group and the flag that the line above relies on. It also leaves
  // no pointer into the scratch behind.
  work = {};
}

int OpenWorkspace(vqa_algo_preproc_ctx_t& ctx, vqa_scratch_mgr_t* scratch) {
  const uint32_t num_threads = NumThreads();
  Workspace& work = ctx.work;
  // Runs on each early return below, so a step that fails undoes the ones before it. Dismiss keeps
  // the workspace once all have succeeded.
  bv::Rollback close([&] { CloseWorkspace(work); });
  if (int rc = InitImageDownshift(work, ctx.open_params, scratch)) return rc;
  if (int rc = InitHPFPlane(work, ctx.open_params, ctx.ctrls.filter, scratch)) return rc;
  if (int rc = InitPatchNormScratch(work, ctx.open_params, num_threads, scratch)) return rc;
  // Has to come before the three steps after it, which refuse to run without the group. The steps
  // above it need at most the thread count.
  if (int rc = InitThreadGroup(work, num_threads, scratch)) return rc;
  if (int rc = InitUV444Upscaling(work, scratch)) return rc;
  if (int rc = InitCSC(work, scratch)) return rc;
  if (int rc = InitTensorPack(work, scratch)) return rc;
  close.Dismiss();
  return VQA_OK;
}

}  // namespace

bool vqa_algo_preproc::CheckWorkersReady(const char* caller, const Workspace& work) {
  BV_REQUIRE(work.thread_group_ready, false,
             "%s: Must be called after thread group has been initialized \n", caller);
  return true;
}

// Takes no frame size, so it adds up worst cases: what the filter and the search need for a 1920 ×
// 1080 plane, and a square work frame with both sides at the limit. The open demands this same
// amount however small its frame is.
int vqa_algo_preproc_get_scratch_size(const vqa_algo_preproc_ctx_t* ctx, uint32_t* size) {
  if (int rc = vqa::Enter(__func__, ctx, kValidStates, size)) return rc;
  const uint32_t num_threads = NumThreads();
  vqa_limits_t limits = bv::kNullLimits;
  vqa_algo_preproc_get_in_limits(ctx, IMAGE_FMT_P010, &limits);

  uint32_t hpf_plane = 0, patch_scratch = 0;
  BV_TRY_RET(vqa_algo_preproc_hpf_get_worstcase_scratch_req(&hpf_plane),
             "%s: Unable to calculate worstcase hpf scrtach req, ret=%d\n");
  // The search takes 1920 * 1082 + 128 = 2,077,568 bytes here. For 1080 × 1920 the width rounds up
  // to 1152, and it would take 1152 * 1922 + 128 = 2,214,272.
  BV_TRY_RET(vqa_algo_preproc_patch_norm_max_patch_get_worst_scratch_req(&patch_scratch),
             "%s: Unable to calculate worstcase patch norm scrtach req, ret=%d\n");

  // A portrait frame needs more patch scratch than this, and finds it beside its smaller work
  // frame.
  constexpr uint32_t kWorkFrameBytes = VQA_MAX_FRAME_SIDE * VQA_MAX_FRAME_SIDE * 3 / 2;
  *size = WorkspaceBytes(limits, kWorkFrameBytes, hpf_plane, patch_scratch, num_threads);
  return VQA_OK;
}

// Compares what this frame would take with the fixed budget. Only the totals count, so one piece
// may exceed its worst case if others stay far enough below theirs.
bool vqa_algo_preproc::BudgetHolds(const vqa_algo_preproc_ctx_t& ctx,
                                   const vqa_algo_preproc_open_params_t& params) {
  const uint32_t num_threads = NumThreads();
  vqa_limits_t limits = bv::kNullLimits;
  vqa_algo_preproc_get_in_limits(&ctx, IMAGE_FMT_P010, &limits);
  uint32_t budget = 0;
  if (vqa_algo_preproc_get_scratch_size(&ctx, &budget) != VQA_OK) return false;
  image_fmt_desc_t work_frame;
  uint32_t hpf_plane = 0, patch_scratch = 0;
  // A frame that has no work frame, such as one of an odd size, cannot be laid out at all.
  const bool described = DescribeWorkFrame(params, &work_frame) == BV_OK &&
                         GetHPFPlaneSize(params, ctx.ctrls.filter, &hpf_plane) == VQA_OK &&
                         GetPatchScratchSize(params, num_threads, &patch_scratch) == VQA_OK;
  // `described` is tested first, since `work_frame` may not be filled in when the description
  // failed.
  if (described && WorkspaceBytes(limits, image_fmt_desc_get_total_plane_size(&work_frame),
                                  hpf_plane, patch_scratch, num_threads) <= budget) {
    return true;
  }
  BV_LOG_INFO("%s: A %lux%lu frame does not fit in the %lu bytes of scratch budgeted\n", __func__,
              params.width, params.height, budget);
  return false;
}

int vqa_algo_preproc_open(vqa_algo_preproc_ctx_t* ctx, const vqa_algo_preproc_open_params_t* params,
                          vqa_scratch_mgr_t* scratch) {
  if (int rc = vqa::Enter(__func__, ctx, kValidStates, params, scratch)) return rc;
  // Closing comes before the checks. A second open that is then refused therefore leaves the stage
  // closed, not in its former state.
  if (ctx->state == VQA_STATE_OPENED) vqa_algo_preproc_close(ctx);
  BV_REQUIRE(AdmitsFrame(*ctx, *params), VQA_FAILED, "%s: Unsupported open parameters\n", __func__);
  if (ctx->ctrls.roi_enable) {
    // The stored region has the size of a patch, so one that passes has not been changed.
    roi_params_t roi = ctx->ctrls.roi;
    ClampRoI(params->width, params->height, roi);
    if (int rc = ValidateRoIRes(roi, ctx->ctrls.patch)) return rc;
  }
  // The Init functions get the frame's size from the context, so it is stored first. It stays
  // there when the open fails, but the processing demands an opened stage.
  ctx->open_params = *params;

  uint32_t size = 0;
  BV_TRY_RET(vqa_algo_preproc_get_scratch_size(ctx, &size),
             "%s: Failed to get scratch size, ret: %d\n");
  if (!vqa::HasScratch(__func__, scratch->cur, scratch->remaining, size)) return VQA_ERR_SCRATCH;
  if (int rc = OpenWorkspace(*ctx, scratch)) return rc;
  // Set last, so that a workspace that was only partly built never counts as open.
  ctx->state = VQA_STATE_OPENED;
  return VQA_OK;
}

int vqa_algo_preproc_close(vqa_algo_preproc_ctx_t* ctx) {
  // A stage that is not open is refused, so the threads are not destroyed twice.
  if (int rc = vqa::Enter(__func__, ctx, VQA_STATE_OPENED)) return rc;
  CloseWorkspace(ctx->work);
  ctx->state = VQA_STATE_INIT;
  return VQA_OK;
}
