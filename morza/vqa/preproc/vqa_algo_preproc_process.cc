// The road of one frame to the network's input.
#include "morza/engine/planes.h"
#include "morza/kernels/image_convert/image_convert.h"
#include "morza/kernels/image_plane_pack/image_plane_pack.h"
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "morza/runtime/memory.h"
#include "morza/vqa/preproc/vqa_algo_preproc.h"
#include "morza/vqa/preproc/vqa_algo_preproc_hpf.h"

using bv::kChroma;
using bv::kLuma;
using bv::kVectorBytes;
using namespace vqa_algo_preproc;

namespace {

using Context = vqa_algo_preproc_ctx_t;

constexpr uint32_t kRgbComponents = 3;

constexpr image_plane_desc_t PatchDesc(uint32_t stride) {
  return {kPatchSide, kPatchSide, {1, 1}, stride, kPatchSide};
}

// Of the luma copy and of the R, G and B planes.
constexpr image_plane_desc_t kTightPatch = PatchDesc(kPatchSide);
// The buffers start at a multiple of kVectorBytes, so this puts each of their rows at one too.
static_assert(bv::IsMultiple(kTightPatch.stride, kVectorBytes));

bool UsesVectors(const Context& ctx) { return ctx.process_mode == VQA_PROCESS_MODE_BWE; }

bool IsInImageFmtValid(const Context& ctx, const image_fmt_desc_t& in) {
  BV_REQUIRE(vqa_algo_preproc_query_fmt_supported(&ctx, in.fmt), false,
             "%s: Received invalid input image fmt: %ld\n", __func__, in.fmt);
  // Only reported, since the workspace serves every supported format.
  if (in.fmt != ctx.open_params.fmt) vqa::LogFormatMismatch(__func__, in.fmt, ctx.open_params.fmt);
  return true;
}

bool IsInImageResValid(const Context& ctx, const image_fmt_desc_t& in) {
  const vqa_open_params_t& opened = ctx.open_params;
  BV_REQUIRE(in.width == opened.width && in.height == opened.height, false,
             "%s: Received invalid input image resolution: %lux%lu, expects %lux%lu\n", __func__,
             in.width, in.height, opened.width, opened.height);
  return true;
}

// CutPatch tests only the first byte of a patch for alignment. With strides like these, every
// later row is aligned as the first one is. A stride of 1984, which is 15.5 * 128, is refused.
bool IsInImagePlaneValid(const image_fmt_desc_t& in) {
  for (size_t i = 0; i < bv::Planes(in).size(); ++i) {
    BV_REQUIRE(bv::IsMultiple(in.planes[i].stride, kVectorBytes), false,
               "%s: Received invalid input image plane formt, plane %lu has unaligned stride %lu\n",
               __func__, i, in.planes[i].stride);
  }
  return true;
}

bool IsOutTensorValid(const vqa_algo_preproc_patch_ctrls_t& patch, const image_tensor_t& tensor) {
  BV_REQUIRE(tensor.buf.size != 0 && tensor.buf.ptr, false,
             "%s: Received invalid output tensor, null buffer\n", __func__);
  image_plane_desc_t plane;
  image_tensor_desc_get_plane_desc(&tensor.desc, &plane);
  // One byte for each component: a single 256 × 256 patch needs 3 * 65,536 = 196,608 bytes.
  const uint32_t required = kRgbComponents * patch.width * patch.height * patch.n_top_patches;
  BV_REQUIRE(bv::PlaneSize(plane) >= required, false,
             "%s: Received invalid output tensor, insufficient size: %lu, expected: %lu\n",
             __func__, bv::PlaneSize(plane), required);
  return true;
}

int ImageDownshift(Context& ctx, const image_t& in, const image_t& out) {
  // The thread info is drawn from the group before the mode is looked at, so the group must be
  // there even in scalar mode, which passes null instead.
  if (!CheckWorkersReady(__func__, ctx.work)) return VQA_ERR_STATE;
  const thread_info_t workers = AllWorkers(ctx.work);
  const thread_info_t* threads = UsesVectors(ctx) ? &workers : nullptr;
  BV_REQUIRE(bv::DownshiftPlane(in, out, kLuma, threads) == BV_OK, VQA_FAILED,
             "%s: Image Y plane downshift operation failed\n", __func__);
  BV_REQUIRE(bv::DownshiftPlane(in, out, kChroma, threads) == BV_OK, VQA_FAILED,
             "%s: Image UV plane downshift operation failed\n", __func__);
  return VQA_OK;
}

// Leaves the output in `hpf_plane` and its shape in `hpf_plane_desc`. The patch search and the
// region's sum read both, so this has to run before them. The filter starts writing at the first
// multiple of 128, and as the workspace took the buffer at one, that is the buffer's very start.
int HpfRegion(Context& ctx, const roi_params_t& region) {
  const image_plane_desc_t& luma = ctx.cur_in->fmt_desc.planes[kLuma];
  return vqa_algo_preproc_hpf(luma.width, luma.height, luma.stride, &ctx.ctrls.filter, &region,
                              image_get_plane_ptr(ctx.cur_in, kLuma), &ctx.work.thread_group,
                              ctx.process_mode, ctx.work.hpf_plane, &ctx.work.hpf_plane_desc);
}

int HpfFrame(Context& ctx) {
  if (int rc = HpfRegion(ctx, kWholeFrame)) return rc;
  const image_plane_desc_t& hpf = ctx.work.hpf_plane_desc;
  BV_LOG_TRACE("HPF processed plane dimensions: %lu %lu %lu %lu", hpf.width, hpf.height, hpf.stride,
               hpf.scanlines);
  return VQA_OK;
}

// Widens the region by what the filter takes off, so that its output is one patch.
int HpfRoI(Context& ctx) {
  uint32_t dim = 0;
  BV_TRY_RET(get_kernel_dim(ctx.ctrls.filter.kernel_len, &dim),
             "%s: Invalid kernel dimension, ret=%d\n");
  const roi_params_t& roi = ctx.ctrls.roi;
  // With a 3 × 3 kernel, a region 256 wide becomes 258, and the output is 256 again. The filter
  // clamps whatever goes past the frame.
  return HpfRegion(ctx, {roi.tl_x, roi.tl_y, roi.br_x + dim - 1, roi.br_y + dim - 1});
}

// The corner found in the filtered plane serves as the corner in the frame without any offset,
// since an output pixel belongs to the window whose top-left pixel has the same position.
int FindMaxPatch(Context& ctx) {
  vqa_algo_preproc_workspace_t& work = ctx.work;
  const image_plane_desc_t& hpf = work.hpf_plane_desc;
  return vqa_algo_preproc_patch_norm_max_patch(
      hpf.width, hpf.height, hpf.stride, &ctx.ctrls.patch, work.hpf_plane, work.patch_scratch.ptr,
      work.patch_scratch.size, &work.thread_group, ctx.process_mode, &work.top_patch);
}

int SumRoIPatch(Context& ctx) {
  vqa_algo_preproc_workspace_t& work = ctx.work;
  // At the frame's right or bottom edge the filter's output falls short of a patch. The rest is 0.
  vqa_algo_preproc_patch_ctrls_t filtered = ctx.ctrls.patch;
  // With a 3 × 3 kernel, a region that ends at the right edge yields two columns fewer. Summing
  // the full patch width would read past the columns that the filter wrote.
  filtered.width = work.hpf_plane_desc.width;
  filtered.height = work.hpf_plane_desc.height;
  work.top_patch = {ctx.ctrls.roi.tl_x, ctx.ctrls.roi.tl_y};
  return vqa_algo_preproc_patch_norm_one_patch_sum(
      work.hpf_plane_desc.stride, &filtered, work.hpf_plane, work.patch_scratch.ptr,
      work.patch_scratch.size, &work.thread_group, ctx.process_mode, &work.top_patch.sum);
}

// The top patch at addresses that the colour kernels take. In bytes, its interleaved chroma is as
// wide as its luma and half as high.
struct YuvPatch {
  uint8_t* luma;
  uint32_t luma_stride;  // Also that of the U and V planes.
  uint8_t* chroma;
  uint32_t chroma_stride;
};

// Finds the patch in the 8-bit frame and hands it out in place when it can, else as two copies.
// Chroma has half the rows and a pair of bytes for two columns: the corner 101, 51 gives chroma
// row 25 and byte 100. The result points into the frame or the workspace and owns nothing.
YuvPatch CutPatch(const Context& ctx) {
  const vqa_algo_preproc_workspace_t& work = ctx.work;
  const auto [x, y, sum] = work.top_patch;
  const uint32_t luma_stride = ctx.cur_in->fmt_desc.planes[kLuma].stride;
  const uint32_t chroma_stride = ctx.cur_in->fmt_desc.planes[kChroma].stride;
  uint8_t* luma = bv::Row(image_get_plane_ptr(ctx.cur_in, kLuma), luma_stride, y) + x;
  // A pair of U and V starts at an even byte.
  uint8_t* chroma =
      bv::Row(image_get_plane_ptr(ctx.cur_in, kChroma), chroma_stride, y / 2) + x / 2 * 2;
  // Unless both planes qualify, both are copied. The stride is bounded because the U and V planes
  // use the luma's, and their buffers hold kPatchSide rows of kMaxInPlaceStride bytes.
  if (bv::IsAligned(luma, kVectorBytes) && bv::IsAligned(chroma, kVectorBytes) &&
      luma_stride <= kMaxInPlaceStride) {
    return {luma, luma_stride, chroma, chroma_stride};
  }

  const uint32_t stride = kTightPatch.stride;
  bv_opt_memcpy_rect(work.luma_copy, kPatchSide, kPatchSide, stride, luma, luma_stride);
  bv_opt_memcpy_rect(work.chroma_copy, kPatchSide, kPatchSide / 2, stride, chroma, chroma_stride);
  return {work.luma_copy, stride, work.chroma_copy, stride};
}

int UpscaleUV444(const Context& ctx, const YuvPatch& patch) {
  constexpr uint32_t kSide = kPatchSide / 2, kBitwidth = 8, kComponents = 2;
  // The width counts pairs of U and V, so kSide of them fill kPatchSide bytes.
  const image_plane_desc_t in_desc = {kSide, kSide, {kComponents, 1}, patch.chroma_stride, kSide};
  const upscale_pix_layout_t in = {{patch.chroma}, 1, kBitwidth, kComponents};
  // The converter takes one descriptor for Y, U and V, so the upscaled planes must have the luma's
  // stride.
  const image_plane_desc_t out_desc = PatchDesc(patch.luma_stride);
  const auto [u, v] = ctx.work.uv444_planes;
  const upscale_pix_layout_t out = bv::UvTarget(ctx.cur_in->fmt_desc.fmt, u, v);

  const auto upscale =
      UsesVectors(ctx) ? image_plane_upscale_bilinear : image_plane_upscale_bilinear_ref;
  return upscale(&in_desc, &in, &out_desc, &out, &ctx.work.upscale.scratch,
                 &ctx.work.upscale.threads);
}

// Needs the planes that UpscaleUV444 fills. The output is tight whatever the luma's stride,
// because PackRgbToTensor describes its input by `kTightPatch`.
int ConvertPatchToRgb(const Context& ctx, const YuvPatch& patch) {
  const auto [u, v] = ctx.work.uv444_planes;
  const auto [r, g, b] = ctx.work.rgb_planes;
  const image_yuv444p_t in = {PatchDesc(patch.luma_stride), patch.luma, u, v};
  const image_rgb888p_t out = {kTightPatch, r, g, b};
  const auto convert =
      UsesVectors(ctx) ? image_convert_yuv444p_to_rgb888p : image_convert_yuv444p_to_rgb888p_ref;
  return convert(&in, &out, /*config=*/nullptr, &ctx.work.csc.scratch, &ctx.work.csc.threads);
}

int PackRgbToTensor(const Context& ctx) {
  image_plane_desc_t out_desc;
  // The output's layout comes from the tensor itself, whose size IsOutTensorValid has already
  // compared with the patch's need.
  image_tensor_desc_get_plane_desc(&ctx.cur_out->desc, &out_desc);
  const auto pack = UsesVectors(ctx) ? image_plane_pack : image_plane_pack_ref;
  return pack(&kTightPatch, ctx.work.rgb_planes, kRgbComponents, &out_desc,
              image_tensor_get_plane_ptr(ctx.cur_out, 0), &ctx.work.pack.scratch,
              &ctx.work.pack.threads);
}

}  // namespace

int vqa_algo_preproc_process(vqa_algo_preproc_ctx_t* ctx, const image_t* in, image_tensor_t* out,
                             double* patch_norm) {
  if (int rc = vqa::Enter(__func__, ctx, VQA_STATE_OPENED, in, out, patch_norm)) return rc;
  if (!IsInImageFmtValid(*ctx, in->fmt_desc)) return VQA_ERR_FMT_MISMATCH;
  if (!IsInImageResValid(*ctx, in->fmt_desc)) return VQA_ERR_RES_MISMATCH;
  if (!IsInImagePlaneValid(in->fmt_desc)) return VQA_ERR_FMT_MISMATCH;
  if (!IsOutTensorValid(ctx->ctrls.patch, *out)) return VQA_ERR_TENSOR;

  if (in->fmt_desc.fmt == IMAGE_FMT_P010) {
    BV_TRY_RET(ImageDownshift(*ctx, *in, ctx->work.work_frame),
               "%s: Failed to apply downshift to input image, ret=%d");
    in = &ctx->work.work_frame;
  }
  // Set after the switch to the work frame, as the steps below read 8-bit samples through
  // `cur_in`.
  ctx->cur_in = in;
  ctx->cur_out = out;

  // Either way `top_patch` ends up with a corner in the frame and a sum. With a region the corner
  // is given; without one the whole frame is searched.
  if (ctx->ctrls.roi_enable) {
    BV_TRY_RET(HpfRoI(*ctx), "%s: Failed to apply hpf to input image roi, ret=%d");
    BV_TRY_RET(SumRoIPatch(*ctx), "%s: Failed to find sum over roi patch, ret=%d");
  } else {
    BV_TRY_RET(HpfFrame(*ctx), "%s: Failed to apply hpf to input image, ret=%d");
    BV_TRY_RET(FindMaxPatch(*ctx), "%s: Failed to find patch norm max patch, ret=%d");
  }
  // The norm is the sum per pixel of a full patch, even if a region at the edge was summed over
  // fewer pixels. It is written before the colour steps, so it is set even when one of those
  // fails.
  const vqa_algo_preproc_patch_t& top = ctx->work.top_patch;
  *patch_norm = static_cast<double>(top.sum) / (kPatchSide * kPatchSide);
  BV_LOG_TRACE("HPF norm top patch: tl_x=%lu, tl_y=%lu, patch_sum=%lu, patch_norm=%f", top.tl_x,
               top.tl_y, top.sum, *patch_norm);

  // The order is fixed: the upscaler fills the U and V planes, the conversion reads them with the
  // luma and fills the RGB planes, and the pack reads those. A failure in these steps gives
  // VQA_FAILED instead of the step's own code.
  const YuvPatch patch = CutPatch(*ctx);
  BV_TRY_AS(UpscaleUV444(*ctx, patch), VQA_FAILED,
            "%s: Failed to apply bilinear upscaling to UV plane, ret=%d");
  BV_TRY_AS(ConvertPatchToRgb(*ctx, patch), VQA_FAILED,
            "%s: Failed to apply CSC from YUV444 to RGB888, ret=%d");
  BV_TRY_AS(PackRgbToTensor(*ctx), VQA_FAILED, "%s: Failed to pack RGB888 patch to tensor, ret=%d");
  return VQA_OK;
}
