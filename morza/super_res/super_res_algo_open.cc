// How much scratch the algorithm needs, and how a stream is laid out in it.
#include <initializer_list>

#include "morza/engine/stopwatch.h"
#include "morza/engine/workers.h"
#include "morza/image/format_builders.h"
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "morza/runtime/rollback.h"
#include "morza/super_res/super_res_algo.h"
#include "morza/super_res/super_res_checks.h"
#include "morza/super_res/super_res_thread_group.h"

using namespace bv::super_res;
using bv::kVectorBytes;

namespace {

// The same product of this and the worker count is allocated in open_workers and counted in
// super_res_algo_get_scratch_size. Four workers take 262144 bytes.
constexpr uint32_t kWorkerStackBytes = 65536;

// The kernels' scratch is sized for the most demanding stream of its width.
constexpr uint32_t kMaxFactor = 3;
// Chroma is interleaved, two samples to the pixel, where luma has one.
constexpr uint32_t kMaxComponents = 2;
// P010 keeps a sample in two bytes, NV12 and NV21 in one.
constexpr uint32_t kMaxSampleBytes = 2;

// The stream's own factor does not enter, so an input of one width takes the same scratch at 2:1
// as at 3:1. The budget asks for this at the widest input and the open at the real one, so the
// result must not shrink as the width grows.
uint32_t UpscaleScratchSize(uint32_t in_width, uint32_t num_workers) {
  return image_plane_upscale_bilinear_get_scratch_size(in_width, in_width, kMaxFactor, 1,
                                                       kMaxFactor, 1, kMaxComponents, num_workers);
}

uint32_t PostProcScratchSize(uint32_t out_width, uint32_t num_workers) {
  return super_res_post_proc_get_scratch_size(out_width, kMaxFactor, kMaxSampleBytes, num_workers);
}

// The slice height is the picture's height, without spare rows. With vectors of 128 bytes a width
// of 1000 gets a stride of 1024.
int get_input_downshifted_fmt_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_nv12_get_desc(width, height, DownshiftedStride(width), height, out);
}

// Describes a luma plane alone, in the sample size of `fmt`. The stride is in bytes: 1920 pixels
// take 1920 bytes at 8 bits and 3840 in P010.
int get_y_up_bilinear_fmt_desc(uint32_t width, uint32_t height, image_fmt_t fmt,
                               image_fmt_desc_t* out) {
  const uint32_t sample_bytes = get_bytes_per_comp_from_image_fmt(fmt);
  // Without this a format of unknown sample size would fall through to the P010 branch with a
  // stride of 0.
  BV_REQUIRE(sample_bytes != 0, SUPER_RES_FAILED,
             "%s: Unable to get y_up_bilinear fmt descriptor, Invalid fmt: %ld\n", __func__, fmt);
  const auto describe = sample_bytes == 1 ? image_fmt_nv12_y_get_desc : image_fmt_p010_y_get_desc;
  return describe(width, height, bv::RoundUp(width * sample_bytes, kVectorBytes), height, out);
}

// `info` is written even when the allocation fails, and then holds a null pointer with a size. The
// rollback in open_pieces clears it again.
int alloc_kernel_scratch(scratch_info_t& info, uint32_t size, scratch_mgr_t& scratch) {
  info = {scratch.Alloc(size, kVectorBytes), size};
  return info.ptr ? SUPER_RES_OK : SUPER_RES_FAILED;
}

// One block holds the stacks of the whole group, and has to stay in place until the group is
// destroyed.
int open_workers(bv_thread_group_impl_t& workers, uint32_t count, scratch_mgr_t& scratch) {
  const uint32_t size = kWorkerStackBytes * count;
  void* stacks = scratch.Alloc(size, BV_THREAD_STACK_ALIGN);
  BV_REQUIRE(stacks, SUPER_RES_FAILED, "%s: Failed to allocate stack for thread group\n", __func__);
  BV_TRY_RET(super_res_thread_group_init(&workers, count, /*priority_delta=*/0, stacks, size),
             "%s: Failed to initialize thread group, ret: %d\n");
  return SUPER_RES_OK;
}

// Laid out for 8-bit streams too, though just a 10-bit input is ever downshifted into it. The
// budget counts it whatever the format.
int open_input_downshifted(image_t& image, const super_res_image_params_t& in,
                           scratch_mgr_t& scratch) {
  image_fmt_desc_t desc = {};
  if (int rc = get_input_downshifted_fmt_desc(in.width, in.height, &desc)) {
    BV_LOG_ALWAYS("%s: Failed to get input downshited format descriptor, ret: %d\n", __func__, rc);
    return rc;
  }
  const uint32_t size = bv::FrameSize(desc);
  void* block = scratch.Alloc(size, kVectorBytes);
  BV_REQUIRE(block, SUPER_RES_FAILED, "%s: Failed to allocate input_downshifted pointer\n",
             __func__);
  BV_TRY_RET(bv::InitImageAt(&image, desc, block, size),
             "%s: Failed to initialize input downshifted image, ret: %d\n");
  return SUPER_RES_OK;
}

int alloc_tensor(image_tensor_t& tensor, const image_tensor_desc_t& desc, scratch_mgr_t& scratch) {
  // The size leaves the tensor room to align itself.
  const uint32_t size = image_tensor_desc_get_recommended_buf_size(&desc);
  const image_tensor_buf_t buf = {scratch.Alloc(size, 1), size};
  BV_REQUIRE(buf.ptr, SUPER_RES_FAILED, "%s: Failed to allocate tensor pointer\n", __func__);
  return image_tensor_init(&tensor, &desc, &buf);
}

// The tile is made from the tensor's address, so the tensor must be set up first and must then
// stay where it is, in the context.
int open_tensor(image_tensor_t& tensor, image_tensor_tile_t& tile,
                const super_res_nn_tensor_config_t& config, scratch_mgr_t& scratch) {
  BV_TRY(alloc_tensor(tensor, config.desc, scratch), "%s: Failed to allocate tensor\n");
  BV_TRY(image_tensor_tile_create(&tile, &tensor, &config.region),
         "%s: Failed to allocate tensor tile\n");
  return SUPER_RES_OK;
}

// The tensor layouts are asked of the opened network, so it has to be opened before either tensor
// can be allocated. If a tensor fails, the network is left open here and close_pieces closes it.
int open_network(super_res_algo_ctx_t& ctx, scratch_mgr_t& scratch) {
  const super_res_nn_open_params_t params = NetworkParamsOf(ctx.open_params);
  if (int rc = super_res_nn_open(&ctx.nn, &params)) return rc;
  super_res_nn_tensor_config_t configs[SUPER_RES_NN_NUM_TENSORS];
  if (int rc = super_res_nn_get_tensor_configs(&ctx.nn, configs)) return rc;
  if (int rc = open_tensor(ctx.in_tensor, ctx.in_tile, configs[SUPER_RES_NN_TENSOR_IN], scratch)) {
    return rc;
  }
  return open_tensor(ctx.out_tensor, ctx.out_tile, configs[SUPER_RES_NN_TENSOR_OUT], scratch);
}

// The planes are allocated at the widest stride whatever the input, since the stride of a frame's
// luma is known only when the frame arrives. super_res_algo_process_main then lowers
// `uv_desc.stride` for each frame, while `uv_max_stride` keeps the allocated bound. At 1080 rows a
// plane takes 2432 × 1080 = 2626560 bytes.
int open_uv_planes(super_res_algo_ctx_t& ctx, scratch_mgr_t& scratch) {
  const super_res_image_params_t& in = ctx.open_params.in;
  ctx.uv_desc = {in.width, in.height, {1, 1}, kUvMaxStride, in.height};
  ctx.uv_max_stride = kUvMaxStride;
  uint8_t** const planes[] = {&ctx.u_plane, &ctx.v_plane};
  for (size_t i = 0; i < std::size(planes); ++i) {
    *planes[i] = static_cast<uint8_t*>(scratch.Alloc(bv::PlaneSize(ctx.uv_desc), kVectorBytes));
    BV_REQUIRE(*planes[i], SUPER_RES_FAILED, "%s: Failed to allocate UV pointer %d\n", __func__, i);
  }
  return SUPER_RES_OK;
}

// Has the output's size and sample size, so the luma of a 10-bit stream is not cut to 8 bits on
// its way to the output. It holds the plain upscale until reconstruct merges the network's result
// with it.
int open_y_up_bilinear(image_t& image, const super_res_image_params_t& out,
                       scratch_mgr_t& scratch) {
  image_fmt_desc_t desc = {};
  if (int rc = get_y_up_bilinear_fmt_desc(out.width, out.height, out.fmt, &desc)) {
    BV_LOG_ALWAYS("%s: Failed to get y bilinear up format descriptor, ret: %d\n", __func__, rc);
    return rc;
  }
  const uint32_t size = bv::FrameSize(desc);
  void* block = scratch.Alloc(size, kVectorBytes);
  BV_REQUIRE(block, SUPER_RES_FAILED, "%s: Failed to allocate y_up_bilinear pointer\n", __func__);
  BV_TRY_RET(bv::InitImageAt(&image, desc, block, size),
             "%s: Failed to initialize y up bilinear image, ret: %d\n");
  return SUPER_RES_OK;
}

// Undoes as much of open_pieces as was done. Images and tensors own nothing.
void close_pieces(super_res_algo_ctx_t& ctx) {
  ctx.u_plane = ctx.v_plane = nullptr;
  // The network's own state tells whether there is anything to close: a 1:1 stream never opens it,
  // and open_pieces can fail before it gets there.
  if (ctx.nn.state == SUPER_RES_NN_STATE_OPENED) super_res_nn_close(&ctx.nn);
  // Reached without a started group too, after a 1:1 stream or an early failure, so the destroy
  // has to accept that. PadPlane reads the group's thread count at 1:1 and counts on finding 0.
  super_res_thread_group_destroy(&ctx.workers);
  ctx.upscale_scratch = ctx.post_proc_scratch = {};
}

// Takes the pieces in the order in which super_res_algo_get_scratch_size adds them up.
int open_pieces(super_res_algo_ctx_t& ctx, uint32_t num_workers, scratch_mgr_t& scratch) {
  // A piece added here needs an entry in that sum as well, or the last allocations may no longer
  // fit into a block of the size that callers were told.
  const super_res_image_params_t &in = ctx.open_params.in, &out = ctx.open_params.out;
  // Runs on every early return below, so whatever a new step acquires must also be released in
  // close_pieces.
  bv::Rollback close([&] { close_pieces(ctx); });
  BV_TRY(
      alloc_kernel_scratch(ctx.upscale_scratch, UpscaleScratchSize(in.width, num_workers), scratch),
      "%s: Failed to allocate scratch for upscale\n");
  if (int rc = open_workers(ctx.workers, num_workers, scratch)) return rc;
  if (int rc = open_input_downshifted(ctx.input_downshifted, in, scratch)) return rc;
  if (int rc = open_network(ctx, scratch)) return rc;
  if (int rc = open_uv_planes(ctx, scratch)) return rc;
  if (int rc = open_y_up_bilinear(ctx.y_up_bilinear, out, scratch)) return rc;
  BV_TRY(alloc_kernel_scratch(ctx.post_proc_scratch, PostProcScratchSize(out.width, num_workers),
                              scratch),
         "%s: Failed to allocate scratch for post_proc\n");

  // A frame writes only its picture and that picture's border, but the network reads everything.
  image_tensor_mem_fill(&ctx.in_tensor, 0);
  // From here on the pieces stay until super_res_algo_close.
  close.Dismiss();
  return SUPER_RES_OK;
}

}  // namespace

// Adds up the pieces at the largest sizes that the limits admit, so the result depends on the
// limits, the models and the worker count, not on a stream. It can therefore be asked before the
// parameters of a stream are known.
int super_res_algo_get_scratch_size(const super_res_algo_ctx_t* ctx, uint32_t* size) {
  SUPER_RES_REQUIRE_ARGS(IsLive(ctx) && size);
  // The open takes this count anew and sizes the stacks and the kernels' scratch by it. If it has
  // grown since the caller asked, the larger need is found there and the old block refused.
  const uint32_t num_workers = bv::VectorWorkerCount();
  super_res_limits_t in, out;
  super_res_algo_get_worst_case_in_limits(ctx, &in);
  super_res_algo_get_worst_case_out_limits(ctx, &out);

  // A frame that cannot be described stays without planes, and so counts nothing.
  image_fmt_desc_t downshifted = {}, bilinear = {};
  get_input_downshifted_fmt_desc(in.max_width, in.max_height, &downshifted);
  // P010 gives the larger bilinear frame, with two bytes to the sample.
  get_y_up_bilinear_fmt_desc(out.max_width, out.max_height, IMAGE_FMT_P010, &bilinear);

  // One entry for each allocation of open_pieces, except that the two chroma planes share one.
  const std::initializer_list<uint64_t> pieces = {
      UpscaleScratchSize(in.max_width, num_workers),
      kWorkerStackBytes * num_workers,
      bv::FrameSize(downshifted),
      super_res_nn_get_worst_case_in_tensor_size(&ctx->nn),
      super_res_nn_get_worst_case_out_tensor_size(&ctx->nn),
      2 * kUvMaxStride * in.max_height,
      bv::FrameSize(bilinear),
      PostProcScratchSize(out.max_width, num_workers)};
  *size = bv::ScratchBudget(bv::Intersection(in, out), pieces);
  return SUPER_RES_OK;
}

// Moves the context from SCRATCH_SET to OPENED. The state is written last, so a failure on the way
// leaves a context that can be opened again.
int super_res_algo_open(super_res_algo_ctx_t* ctx, const super_res_algo_open_params_t* params,
                        const buf_desc_t* scratch) {
  const bv::Stopwatch stopwatch;
  SUPER_RES_REQUIRE_ARGS(ctx && params);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_STATE_SCRATCH_SET, "open", ctx->state);
  BV_REQUIRE(super_res_algo_query_open_params_supported(ctx, params), SUPER_RES_FAILED,
             "%s: Unsupported open parameters\n", __func__);
  // Stored before the pieces are opened, because open_pieces and open_network read their sizes
  // from the context. A later failure does not restore the old values.
  ctx->open_params = *params;
  super_res_algo_get_in_limits(ctx, params->in.fmt, &ctx->in_limits);
  super_res_algo_get_out_limits(ctx, params->out.fmt, &ctx->out_limits);

  // At 1:1 frames are merely copied, so there are no workers, tensors or working frames, and
  // `scratch` may be null.
  if (!SameSize(params->in, params->out)) {
    const uint32_t num_workers = bv::VectorWorkerCount();
    BV_REQUIRE(num_workers > 0, SUPER_RES_FAILED, "%s: Unable to run using any available threads\n",
               __func__);
    BV_LOG_TRACE("num_threads: %lu\n", num_workers);
    uint32_t needed = 0;
    BV_TRY_RET(super_res_algo_get_scratch_size(ctx, &needed),
               "%s: Failed to get scratch size, ret: %d\n");
    // The need is that of the worst case, so even a small stream is refused with a block that
    // would just fit it.
    BV_REQUIRE(scratch && scratch->ptr && scratch->size >= needed, SUPER_RES_FAILED,
               "%s: Received invalid scratch\n", __func__);
    // The manager only hands out parts of the caller's block and ends with this call. The parts
    // live on through the pointers in the context.
    scratch_mgr_t mgr;
    BV_TRY_RET(scratch_mgr_init(&mgr, scratch->ptr, scratch->size),
               "%s: Failed to initialize scratch manager, ret: %d\n");
    if (int rc = open_pieces(*ctx, num_workers, mgr)) return rc;
  }
  ctx->state = SUPER_RES_STATE_OPENED;
  BV_LOG_CYCLES(stopwatch);
  return SUPER_RES_OK;
}

// Goes back to the state that the open requires, with the models still loaded, so another stream
// can be opened without a new prepare.
int super_res_algo_close(super_res_algo_ctx_t* ctx) {
  const bv::Stopwatch stopwatch;
  SUPER_RES_REQUIRE_ARGS(ctx);
  SUPER_RES_REQUIRE_STATE(ctx->state == SUPER_RES_STATE_OPENED, "close", ctx->state);
  close_pieces(*ctx);
  ctx->state = SUPER_RES_STATE_SCRATCH_SET;
  BV_LOG_CYCLES(stopwatch);
  return SUPER_RES_OK;
}
