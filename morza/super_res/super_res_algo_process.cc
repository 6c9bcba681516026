// The road of one frame through the algorithm. Each step traces its name, and ends before the next.
#include <algorithm>

#include "morza/engine/planes.h"
#include "morza/engine/stopwatch.h"
#include "morza/engine/workers.h"
#include "morza/image/plane_ops.h"
#include "morza/kernels/image_plane_edge/image_plane_edge.h"
#include "morza/kernels/image_plane_pack/image_plane_pack.h"
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "morza/runtime/memory.h"
#include "morza/super_res/super_res_algo.h"
#include "morza/super_res/super_res_checks.h"

using namespace bv::super_res;
using bv::kChroma;
using bv::kLuma;

namespace {

// The most workers that a step can use before it waits for memory.
constexpr uint32_t kCopyWorkers = 2;
constexpr uint32_t kDownshiftWorkers = 3;
constexpr uint32_t kFilterWorkers = 6;

// The pixels around the picture that the network may read.
constexpr uint32_t kTensorBorder = 10;

// Caps the group's threads at what a step can use: of 4 threads a filter step, which asks for 6,
// gets 4 and a copy step 2. At 1:1 the group has none and the count is 0.
thread_info_t Workers(super_res_algo_ctx_t& ctx, uint32_t most) {
  return {&ctx.workers, std::min(ctx.workers.num_threads, most)};
}

const image_plane_desc_t* Desc(const image_t& image, uint32_t plane) {
  return &image.fmt_desc.planes[plane];
}

uint8_t* Data(const image_t& image, uint32_t plane) { return image_get_plane_ptr(&image, plane); }

image_plane_desc_t Desc(const image_tensor_tile_t& tile) {
  image_plane_desc_t desc;
  image_tensor_tile_get_plane_desc(&tile, &desc);
  return desc;
}

uint32_t Bitwidth(const image_t& image) { return get_bitwidth_from_image_fmt(image.fmt_desc.fmt); }

upscale_pix_layout_t get_upscale_pix_layout_from_image_luma(const image_t& image) {
  return {{Data(image, kLuma)}, 1, Bitwidth(image), 1};
}

// Chroma is one plane of interleaved pairs, hence 2 samples to the pixel where luma has 1.
upscale_pix_layout_t get_upscale_pix_layout_from_image_chroma(const image_t& image) {
  return {{Data(image, kChroma)}, 1, Bitwidth(image), 2};
}

// Size and format must equal those of the open, because the scratch, the tensors and the network
// were laid out for them. Stride and address may change from frame to frame, so they are tested
// against the limits each time.
bool check_image_valid(const image_t& image, const super_res_image_params_t& expected,
                       const super_res_limits_t& limits) {
  BV_REQUIRE(ParamsOf(image.fmt_desc) == expected, false,
             "%s: Input parameters do not match parameters provided during open\n", __func__);
  const uint32_t stride = Desc(image, kLuma)->stride;
  BV_REQUIRE(limits.AdmitsStride(stride), false, "%s: Received unaligned image stride %lu\n",
             __func__, stride);
  const uint8_t* luma = Data(image, kLuma);
  BV_REQUIRE(luma && limits.AdmitsAddress(luma), false, "%s: Received unaligned image ptr %p\n",
             __func__, luma);
  return true;
}

// The state is tested before the frames, since the parameters and limits they are compared with
// are filled in by the open. Nothing has been written yet when this fails.
int super_res_algo_check_process_params(const super_res_algo_ctx_t* ctx, const image_t* in,
                                        const image_t* out) {
  SUPER_RES_REQUIRE_ARGS(ctx && in && out);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_STATE_OPENED, "process", ctx->state);
  BV_REQUIRE(check_image_valid(*in, ctx->open_params.in, ctx->in_limits), SUPER_RES_FAILED,
             "%s: Received invalid input image\n", __func__);
  BV_REQUIRE(check_image_valid(*out, ctx->open_params.out, ctx->out_limits), SUPER_RES_FAILED,
             "%s: Received invalid output image\n", __func__);
  return SUPER_RES_OK;
}

// Overwrites the last `right` columns and `bottom` rows with the ones before them.
int PadPlane(super_res_algo_ctx_t& ctx, image_t& image, uint32_t plane, uint32_t right,
             uint32_t bottom) {
  // Works in place: `inner` is the part to keep, at the same address and stride as the whole
  // plane. With 1920 columns and a `right` of 120 it is 1800 wide, and its last column is repeated
  // 120 times. `right` and `bottom` must not exceed the plane, or the subtraction wraps.
  image_plane_desc_t inner = *Desc(image, plane);
  inner.width -= right;
  inner.height -= bottom;
  const image_plane_edge_config_t config = {.condition = IMAGE_PLANE_EDGE_CONDITION_REPLICATE,
                                            .bottom = bottom,
                                            .right = right,
                                            .extent = 1};
  const uint32_t origin[] = {0, 0};
  const thread_info_t threads = Workers(ctx, kCopyWorkers);  // None at 1:1.
  return image_plane_edge_apply_safe(&inner, Data(image, plane), Desc(image, plane),
                                     Data(image, plane), &config, origin, /*reserved=*/0,
                                     threads.num_threads ? &threads : nullptr);
}

// The border is what the input has beyond the active area: 1920 × 1088 with 1920 × 1080 active
// gives `right` 0 and `bottom` 8. This writes into the caller's frame.
int super_res_algo_pad_input_image(super_res_algo_ctx_t& ctx, image_t& in) {
  BV_LOG_TRACE("%s\n", __func__);
  const super_res_algo_open_params_t& params = ctx.open_params;
  BV_REQUIRE(params.pad_en, SUPER_RES_FAILED, "%s: Invalid padding parameters provided\n",
             __func__);
  const uint32_t right = params.in.width - params.active.width;
  const uint32_t bottom = params.in.height - params.active.height;
  BV_TRY(PadPlane(ctx, in, kLuma, right, bottom), "%s: Failed to pad input luma plane\n");
  // Chroma has half the luma's columns and rows, so 8 rows of luma padding are 4 rows here.
  BV_TRY(PadPlane(ctx, in, kChroma, right / 2, bottom / 2),
         "%s: Failed to pad input chroma plane\n");
  return SUPER_RES_OK;
}

// Both planes are needed in 8 bits: the luma goes into the tensor as it is, and the chroma is the
// source of the U and V planes.
int downshift_input(super_res_algo_ctx_t& ctx, const image_t& in) {
  BV_LOG_TRACE("%s: Downshifting input\n", __func__);
  const thread_info_t threads = Workers(ctx, kDownshiftWorkers);
  BV_TRY(bv::DownshiftPlane(in, ctx.input_downshifted, kLuma, &threads),
         "%s: Failed to downshift input luma\n");
  BV_TRY(bv::DownshiftPlane(in, ctx.input_downshifted, kChroma, &threads),
         "%s: Failed to downshift input chroma\n");
  return SUPER_RES_OK;
}

// The output's chroma comes from the input's, and the network's from its 8-bit form.
int upscale_chroma_10b(super_res_algo_ctx_t& ctx, const image_t& in, image_t& out) {
  BV_LOG_TRACE("%s\n", __func__);
  // Two full upscales run here one after the other, sharing one scratch, so the step may take the
  // whole group.
  const thread_info_t threads = Workers(ctx, bv::kMaxWorkers);
  const upscale_pix_layout_t from = get_upscale_pix_layout_from_image_chroma(in);
  const upscale_pix_layout_t to = get_upscale_pix_layout_from_image_chroma(out);
  BV_TRY(image_plane_upscale_bilinear(Desc(in, kChroma), &from, Desc(out, kChroma), &to,
                                      &ctx.upscale_scratch, &threads),
         "%s: Failed to run UV upscale for 10b\n");

  const image_t& in_8b = ctx.input_downshifted;
  const upscale_pix_layout_t from_8b = get_upscale_pix_layout_from_image_chroma(in_8b);
  // The U and V planes get the luma's size, as the tensor wants a chroma sample for every pixel.
  // The format passed is that of the working frame, NV12, in which U comes first.
  const upscale_pix_layout_t uv = bv::UvTarget(in_8b.fmt_desc.fmt, ctx.u_plane, ctx.v_plane);
  BV_TRY(image_plane_upscale_bilinear(Desc(in_8b, kChroma), &from_8b, &ctx.uv_desc, &uv,
                                      &ctx.upscale_scratch, &threads),
         "%s: Failed to run UV upscale for 8b\n");
  return SUPER_RES_OK;
}

// One pass over the input's chroma fills two targets. For a 960 × 540 input the chroma is 480 ×
// 270: the U and V planes become 960 × 540, and the output's chroma at 3:1 becomes 1440 × 810.
int upscale_chroma(super_res_algo_ctx_t& ctx, const image_t& in, image_t& out) {
  BV_LOG_TRACE("%s\n", __func__);
  const thread_info_t threads = Workers(ctx, kFilterWorkers);
  const upscale_pix_layout_t from = get_upscale_pix_layout_from_image_chroma(in);
  // NV21 stores V before U, so the input's own format has to go along for each sample to reach its
  // plane.
  const upscale_pix_layout_t uv = bv::UvTarget(in.fmt_desc.fmt, ctx.u_plane, ctx.v_plane);
  const upscale_pix_layout_t to = get_upscale_pix_layout_from_image_chroma(out);
  return image_plane_upscale_bilinear_dual(Desc(in, kChroma), &from, &ctx.uv_desc, &uv,
                                           Desc(out, kChroma), &to, &ctx.upscale_scratch, &threads);
}

// Interleaves Y, U and V into the tile where the picture lies. The U and V planes must already be
// filled, and `uv_desc.stride` must be the luma's, since that descriptor is used for all three
// sources. The border around the tile is left to apply_tensor_edge.
int pack_tensor(super_res_algo_ctx_t& ctx, const image_t& in_8b) {
  BV_LOG_TRACE("%s\n", __func__);
  const thread_info_t threads = Workers(ctx, kCopyWorkers);
  const uint8_t* const planes[] = {Data(in_8b, kLuma), ctx.u_plane, ctx.v_plane};
  const image_plane_desc_t tile = Desc(ctx.in_tile);
  return image_plane_pack(&ctx.uv_desc, planes, std::size(planes), &tile, ctx.in_tile.data,
                          /*scratch=*/nullptr, &threads);
}

// To the kernel a tensor is a plane of bytes, so whatever runs across counts `depth` to the pixel.
int apply_tensor_edge(super_res_algo_ctx_t& ctx) {
  BV_LOG_TRACE("%s\n", __func__);
  const thread_info_t threads = Workers(ctx, kCopyWorkers);
  const image_tensor_tile_t& tile = ctx.in_tile;
  // With a depth of 3, ten pixels to the left are 30 bytes but ten rows above are still 10.
  // `extent` makes the edge repeat whole pixels; repeating single bytes would smear one channel
  // over the others.
  const image_plane_edge_config_t config = {.condition = IMAGE_PLANE_EDGE_CONDITION_REPLICATE,
                                            .top = kTensorBorder,
                                            .bottom = kTensorBorder,
                                            .left = kTensorBorder * tile.depth,
                                            .right = kTensorBorder * tile.depth,
                                            .extent = tile.depth};
  // Where the tile starts within the tensor: bytes across, rows down.
  const uint32_t origin[] = {tile.x * tile.depth, tile.y};
  const image_plane_desc_t inner = Desc(tile);
  image_plane_desc_t outer;
  image_tensor_desc_get_plane_desc(&ctx.in_tensor.desc, &outer);
  // Must follow the pack, whose outermost pixels it repeats. What lies beyond the border keeps the
  // zeroes written at open.
  return image_plane_edge_apply_safe(&inner, tile.data, &outer, ctx.in_tensor.data, &config, origin,
                                     /*reserved=*/0, &threads);
}

// `quant` is filled in by the network and tells how the numbers in the output tensor are scaled.
// reconstruct needs the values of the same frame.
int run_network(super_res_algo_ctx_t& ctx, nn_quant_params_t& quant) {
  BV_LOG_TRACE("%s\n", __func__);
  return super_res_nn_process(&ctx.nn, &ctx.in_tensor, &ctx.out_tensor, &quant);
}

// Reads the caller's luma, not the downshifted copy, so a 10-bit stream keeps its full precision.
// The result waits in `y_up_bilinear` for reconstruct.
int upscale_luma(super_res_algo_ctx_t& ctx, const image_t& in) {
  BV_LOG_TRACE("%s\n", __func__);
  const thread_info_t threads = Workers(ctx, kFilterWorkers);
  const upscale_pix_layout_t from = get_upscale_pix_layout_from_image_luma(in);
  const upscale_pix_layout_t to = get_upscale_pix_layout_from_image_luma(ctx.y_up_bilinear);
  return image_plane_upscale_bilinear(Desc(in, kLuma), &from, Desc(ctx.y_up_bilinear, kLuma), &to,
                                      &ctx.upscale_scratch, &threads);
}

// Merges the upscaled luma with the network's output into the output's luma, and so needs
// upscale_luma and run_network to have finished. Controls and quality are read from the context at
// each frame, which is how a change takes effect with the next one.
int reconstruct(super_res_algo_ctx_t& ctx, const nn_quant_params_t& quant, image_t& out) {
  BV_LOG_TRACE("%s\n", __func__);
  const thread_info_t threads = Workers(ctx, kFilterWorkers);
  const super_res_post_proc_params_t params = {
      .quant_scale = quant.scale,
      .quant_offset = quant.offset,
      .ctrls = ctx.post_proc_ctrls,
      .smoothing = ctx.nn.ctrls.quality == SUPER_RES_QUALITY_SMOOTHED,
      .bitwidth = Bitwidth(out)};
  const image_plane_desc_t residual = Desc(ctx.out_tile);
  return super_res_post_proc(&residual, ctx.out_tile.data, Desc(ctx.y_up_bilinear, kLuma),
                             Data(ctx.y_up_bilinear, kLuma), Desc(out, kLuma), Data(out, kLuma),
                             &params, &ctx.post_proc_scratch, &threads);
}

// Zeroes all but the top-left `width` × `height` pixels.
void ClearOutside(image_t& image, uint32_t plane, uint32_t width, uint32_t height) {
  // Clears two rectangles that do not overlap. To keep 1800 × 1000 of an 8-bit luma of 1920 ×
  // 1088, it zeroes 120 bytes in each of the first 1000 rows, then 1920 bytes in each of the last
  // 88. Bytes between the row's end and the stride are not touched. The kept part must lie within
  // the plane, or the unsigned differences wrap.
  const image_plane_desc_t& desc = *Desc(image, plane);
  const uint32_t row_bytes = bv::ByteWidth(desc), kept_bytes = bv::Bytes(width, desc.bpp);
  uint8_t* data = Data(image, plane);
  bv_opt_memset_rect(data + kept_bytes, row_bytes - kept_bytes, height, desc.stride, 0);
  bv_opt_memset_rect(bv::Row(data, desc.stride, height), row_bytes, desc.height - height,
                     desc.stride, 0);
}

int clear_inactive_area(const super_res_algo_open_params_t& params, image_t& out) {
  BV_LOG_TRACE("%s\n", __func__);
  const std::optional<scale_factor_t> factor = FactorOf(params.in, params.out);
  if (!factor) return SUPER_RES_FAILED;
  // The active area grows by the stream's factor: 900 × 500 at 2:1 keeps 1800 × 1000 of the luma
  // and 900 × 500 of the chroma.
  const uint32_t width = get_out_dim(params.active.width, &*factor);
  const uint32_t height = get_out_dim(params.active.height, &*factor);
  ClearOutside(out, kLuma, width, height);
  ClearOutside(out, kChroma, width / 2, height / 2);
  return SUPER_RES_OK;
}

// The 8-bit frame whose luma is packed: the input, or the working frame that a 10-bit input is
// downshifted into.
const image_t& PackedFrame(const super_res_algo_ctx_t& ctx, const image_t& in) {
  return Bitwidth(in) == 10 ? ctx.input_downshifted : in;
}

// The output's chroma is finished by the first upscale, while its luma needs both the network and
// the bilinear upscale. The 8-bit picture passes through the U and V planes into the input tensor,
// and the network's result meets the upscaled luma in reconstruct. The steps share the scratch,
// the planes and the tensors of the context, so a context can handle one frame at a time.
int super_res_algo_process_main(super_res_algo_ctx_t& ctx, const image_t& in, image_t& out) {
  const bool is_10b = Bitwidth(in) == 10;
  const image_t& in_8b = PackedFrame(ctx, in);

  // The pack takes one descriptor for Y, U and V.
  const uint32_t stride = Desc(in_8b, kLuma)->stride;
  // This is the stride of the 8-bit frame. A 1920 wide input in P010 with a stride of 3840 passes,
  // since its working frame has 1920, whereas an 8-bit input with a stride of 2560 is refused. The
  // test comes before anything is written.
  BV_REQUIRE(stride <= ctx.uv_max_stride, SUPER_RES_FAILED,
             "%s: Input stride %lu exceeded maximum allowed %lu\n", __func__, stride,
             ctx.uv_max_stride);
  // Set anew for each frame, because the caller may change the stride between frames. The U and V
  // planes are written and packed with this value, so it has to be in place before the chroma
  // upscale.
  ctx.uv_desc.stride = stride;

  // Comes first, as the chroma upscale and the pack both read the working frame.
  if (is_10b) BV_TRY(downshift_input(ctx, in), "%s: Failed to downshift input\n");
  BV_TRY(is_10b ? upscale_chroma_10b(ctx, in, out) : upscale_chroma(ctx, in, out),
         "%s: Failed to run UV scale\n");
  BV_TRY(pack_tensor(ctx, in_8b), "%s: Failed to pack into NN tensor\n");
  BV_TRY(apply_tensor_edge(ctx), "%s: Failed to apply NN edge\n");
  nn_quant_params_t quant = {};
  BV_TRY(run_network(ctx, quant), "%s: Failed to run NN process\n");
  BV_TRY(upscale_luma(ctx, in), "%s: Failed to run Y scale\n");
  BV_TRY(reconstruct(ctx, quant, out), "%s: Failed to run depth to space operation\n");
  // Comes last, when both planes of the output are written. What it clears was computed from the
  // padding, not from picture.
  return ctx.open_params.pad_en ? clear_inactive_area(ctx.open_params, out) : SUPER_RES_OK;
}

// `caller` is the public function's name, for the trace. The cycles are traced after a failure as
// well.
int CopyOrUpscale(const char* caller, super_res_algo_ctx_t& ctx, const image_t& in, image_t& out) {
  const bv::Stopwatch stopwatch;
  // The copy takes the planes whole, so at 1:1 nothing outside an active area is zeroed, and the
  // bound on the stride does not apply.
  const int rc = SameSize(ctx.open_params.in, ctx.open_params.out)
                     ? image_planes_copy_to_all(&in.intf, &out.intf)
                     : super_res_algo_process_main(ctx, in, out);
  BV_LOG_TRACE("%s: cycles: %llu\n", caller, stopwatch.Cycles());
  return rc;
}

}  // namespace

bool bv::super_res::TakesInPlace(const super_res_algo_ctx_t& ctx, const image_t& in) {
  // An upscale packs the luma with the chroma planes, as super_res_algo_process_main checks.
  const bool copied = SameSize(ctx.open_params.in, ctx.open_params.out);
  // `copied` has to be tested first: at 1:1 neither the working frame nor `uv_max_stride` has been
  // set up by the open. For a 10-bit input the stride compared is that of the working frame, not
  // of `in`.
  return ctx.in_limits.Admits(in) &&
         (copied || Desc(PackedFrame(ctx, in), kLuma)->stride <= ctx.uv_max_stride);
}

int super_res_algo_process(super_res_algo_ctx_t* ctx, const image_t* in, image_t* out) {
  if (int rc = super_res_algo_check_process_params(ctx, in, out)) return rc;
  return CopyOrUpscale(__func__, *ctx, *in, *out);
}

int super_res_algo_pad_and_process(super_res_algo_ctx_t* ctx, image_t* in, image_t* out) {
  // The frames are checked before the padding, so a refused call leaves `in` unchanged.
  if (int rc = super_res_algo_check_process_params(ctx, in, out)) return rc;
  // Padding the input itself, before any other step, lets the downshift, both upscales and the
  // pack see the repeated edge. The input stays padded even if the upscale then fails.
  if (int rc = super_res_algo_pad_input_image(*ctx, *in)) return rc;
  return CopyOrUpscale(__func__, *ctx, *in, *out);
}
