/*
 * Checks a request to shrink a plane by 1, 2, 4 or 8 along each axis and shares the work out to
 * threads; the filtering itself is done by the two band functions. The factors are not passed in
 * but derived from the input and output sizes. A call first becomes a plan of filter ids, scratch
 * per thread and alignment gap, then the plan is checked against the buffers and threads, and only
 * then are input rows split into bands. The size queries use the same scratch formulas as the run,
 * so a change to one has to hold for both.
 */
#include "morza/kernels/image_plane_line_downscale/image_plane_line_downscale.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "morza/kernels/image_plane_line_downscale/band.h"
#include "morza/runtime/log.h"

namespace {

using bv::line_downscale::Filter;
using bv::line_downscale::kFilters;
using bv::line_downscale::kMaxComponents;
using Params = image_plane_line_downscale_params_t;
using ScratchParams = image_plane_line_downscale_scratch_params_t;

// The filter of the smallest factor that shrinks `in` to `out` or less.
std::optional<uint8_t> get_scale_factor_id(uint32_t in, uint32_t out) {
  BV_REQUIRE((in == 0) == (out == 0), std::nullopt,
             "%s: Zero output dimension is not supported with non zero inputdimension and vice "
             "versa.\n",
             __func__);
  // kFilters is sorted by factor, so the first match is the smallest. For 100 to 30 the sizes
  // tried are 100, 50 and 25, which picks factor 4; check_in_out_plane_desc later refuses the
  // call, as 30 is not 25. For 100 to 12 even factor 8 gives 13, and there is no filter. Two zeros
  // match factor 1.
  for (size_t id = 0; id < std::size(kFilters); ++id) {
    if (kFilters[id].OutputSize(in) <= out) return id;
  }
  return std::nullopt;
}

// The scalar need depends on the horizontal factor alone: one byte for each input row and output
// column. A plane of 1920 by 1080 halved in width takes 1080 × 960 = 1036800 bytes per thread.
std::optional<uint64_t> image_plane_line_downscale_get_scratch_req_ref(
    const ScratchParams& params) {
  const std::optional<uint8_t> h_id = get_scale_factor_id(params.in_width, params.out_width);
  BV_REQUIRE(h_id, std::nullopt,
             "%s: Unable to resolve horizontal scale factor from input/output width.\n", __func__);
  const uint64_t plane = uint64_t{params.in_height} * kFilters[*h_id].OutputSize(params.in_width);
  return bv::SaturatingProduct(plane, params.num_threads);
}

// The vector need depends on the vertical factor alone; the output width is only tested for zero.
std::optional<uint64_t> image_plane_line_downscale_get_scratch_req_bwe(
    const ScratchParams& params) {
  BV_REQUIRE(params.components_per_pix <= kMaxComponents, std::nullopt,
             "%s: Unsupported number of interleaved components.\n", __func__);
  BV_REQUIRE((params.in_width == 0) == (params.out_width == 0), std::nullopt,
             "%s: Zero output width is not supported with non zero input width and vice versa.\n",
             __func__);
  BV_REQUIRE((params.in_height == 0) == (params.out_height == 0), std::nullopt,
             "%s: Zero output height is not supported with non zero inputheight and vice versa.\n",
             __func__);
  const std::optional<uint8_t> v_id = get_scale_factor_id(params.in_height, params.out_height);
  BV_REQUIRE(v_id, std::nullopt,
             "%s: Unable to resolve vertical scale factor from input/output height.\n", __func__);
  // Rounding up the line keeps each line, and so each thread's share, on a 128-byte boundary. A
  // width of 1000 becomes 1024; with 2 components and the 4 taps of factor 2 that is 8192 bytes
  // per thread.
  const uint64_t ring = bv::RoundUp(params.in_width, bv::kVectorBytes) * params.components_per_pix *
                        kFilters[*v_id].taps;
  return bv::SaturatingProduct(ring, params.num_threads);
}

// What a call's arguments come to.
struct Plan {
  // Keeps a pointer to the caller's parameters, so it must not outlive them.
  line_downscale_ctx_t ctx;
  uint64_t scratch_per_thread;
  uintptr_t scratch_gap;  // The bytes before the scratch's first 128-byte boundary.
};

// Derives the plan without judging the layouts or the thread count. These wait for
// check_image_plane_line_downscale_params, which needs the result.
std::optional<Plan> get_image_plane_line_downscale_params(const Params* params,
                                                          const scratch_info_t* scratch,
                                                          bool use_ref) {
  BV_REQUIRE(params, std::nullopt, "%s: Received NULL line based downscale params.\n", __func__);
  BV_REQUIRE(scratch, std::nullopt, "%s: Received NULL scratch info.\n", __func__);
  // A null buffer of size 0 gets through here. The later size check refuses it unless the call
  // needs no scratch, as for an empty plane.
  BV_REQUIRE(scratch->ptr || scratch->size == 0, std::nullopt,
             "%s: Received NULL scratch buffer.\n", __func__);

  const image_plane_desc_t& in = params->in_desc;
  const image_plane_desc_t& out = params->out_desc;
  const std::optional<uint8_t> h_id = get_scale_factor_id(in.width, out.width);
  BV_REQUIRE(h_id, std::nullopt,
             "%s: Unable to resolve horizontal scale factor from input/output width.\n", __func__);
  const std::optional<uint8_t> v_id = get_scale_factor_id(in.height, out.height);
  BV_REQUIRE(v_id, std::nullopt,
             "%s: Unable to resolve vertical scale factor from input/output height.\n", __func__);

  const uint32_t components = params->in_layout.components_per_pix;
  // Sized for one thread, as the result is also the distance between the shares of two jobs.
  const ScratchParams one_thread = {in.width, in.height, components, out.width, out.height, 1};
  const std::optional<uint64_t> need =
      use_ref ? image_plane_line_downscale_get_scratch_req_ref(one_thread)
              : image_plane_line_downscale_get_scratch_req_bwe(one_thread);
  BV_REQUIRE(need, std::nullopt, "%s: Unable to determine required scratch from configuration.\n",
             __func__);
  return Plan{{params, components, *h_id, *v_id, use_ref},
              *need,
              bv::AlignmentGap(bv::AddressOf(scratch->ptr), bv::kVectorBytes)};
}

// The chosen filter may yield less than the caller asked for, since the search accepts "or less";
// here the sizes must be equal.
bool check_in_out_plane_desc(const line_downscale_ctx_t& ctx) {
  const image_plane_desc_t& out = ctx.params->out_desc;
  const uint32_t width = kFilters[ctx.h_id].OutputSize(ctx.params->in_desc.width);
  const uint32_t height = kFilters[ctx.v_id].OutputSize(ctx.params->in_desc.height);
  BV_REQUIRE(
      out.width == width, false,
      "%s: Specified output width: %lu is not consistent with the required output width: %lu",
      __func__, out.width, width);
  BV_REQUIRE(
      out.height == height, false,
      "%s: Specified output height: %lu is not consistent with the required output height: %lu",
      __func__, out.height, height);
  return true;
}

bool check_valid_plane_ptrs(const line_downscale_pix_layout_t& layout) {
  // The cap bounds the index, because this runs before the input's `num_planes` has been compared
  // with 1.
  for (uint32_t i = 0; i < std::min(layout.num_planes, kMaxComponents); ++i) {
    BV_REQUIRE(layout.planes[i], false, "%s: Provided buffer at index %d is NULL.\n", __func__, i);
  }
  return true;
}

bool check_in_out_pix_layout(const line_downscale_pix_layout_t& in,
                             const line_downscale_pix_layout_t& out) {
  BV_REQUIRE(in.num_planes == 1, false, "%s: Can only process one input plane.\n", __func__);
  BV_REQUIRE(out.components_per_pix == 1, false,
             "%s: Current implementation does not support interleaved output planes.\n", __func__);
  BV_REQUIRE(in.bitwidth == 8 || in.bitwidth == 10, false,
             "%s: Invalid input bitwidth value: %lu.\n", __func__, in.bitwidth);
  BV_REQUIRE(out.bitwidth == 8, false, "%s: Invalid output bitwidth value: %lu.\n", __func__,
             out.bitwidth);
  return true;
}

// Runs before any pixel or scratch byte is touched, and the band functions count on what it
// establishes.
bool check_image_plane_line_downscale_params(const Plan& plan, uint32_t scratch_size,
                                             const thread_info_t& threads) {
  BV_REQUIRE(threads.num_threads > 0, false,
             "%s: Invalid thread info, num_threads must be at least 1.\n", __func__);
  // A single thread needs no group.
  if (threads.num_threads > 1 && !check_thread_info_valid(&threads)) return false;
  if (!check_in_out_plane_desc(plan.ctx)) return false;

  // The gap counts once, as the shares follow each other from the first boundary. Four threads at
  // 8192 bytes, in a buffer that starts 16 bytes past a boundary, need 32768 + 112 = 32880 bytes.
  const uint64_t need =
      bv::SaturatingProduct(plan.scratch_per_thread, threads.num_threads) + plan.scratch_gap;
  BV_REQUIRE(scratch_size >= need, false,
             "%s: Not enough scratch space provided (%ld bytes) (require %ldbytes).\n", __func__,
             scratch_size, need);

  const Params& params = *plan.ctx.params;
  const uint32_t components = plan.ctx.components_per_pix;
  BV_REQUIRE(components >= 1 && components <= kMaxComponents, false,
             "%s: Invalid number of input components per pixel.\n", __func__);
  BV_REQUIRE(params.out_layout.num_planes == components, false,
             "%s: The number of packed input components must be equal to the number of output "
             "planes.\n",
             __func__);
  // Null planes pass for an empty image, for which image_plane_line_downscale_range returns before
  // it calls a band function.
  if (params.in_desc.width != 0 && params.in_desc.height != 0) {
    BV_REQUIRE(check_valid_plane_ptrs(params.in_layout), false,
               "%s: Invalid input plane pointers.\n", __func__);
    BV_REQUIRE(check_valid_plane_ptrs(params.out_layout), false,
               "%s: Invalid output plane pointers.\n", __func__);
  }
  if (!check_in_out_pix_layout(params.in_layout, params.out_layout)) return false;

  const bool ten_bit = params.in_layout.bitwidth == 10;
  // With the three checks that follow, this leaves three input formats: one or two 8-bit
  // components in 1 or 2 bytes, and one 10-bit component in 2 bytes. `downshift_in` must be set
  // for the last and clear for the others.
  BV_REQUIRE((ten_bit ? 2 : 1) * components == params.in_desc.bpp.num, false,
             "%s: The product of input components per pixeland the input bytes per component must "
             "be the same as the bpp.\n",
             __func__);
  BV_REQUIRE(!ten_bit || components == 1, false,
             "%s: Setting bitwidth to 10 is only supported for 1 packed input component.\n",
             __func__);
  BV_REQUIRE(!ten_bit || params.downshift_in, false,
             "%s: Setting downshift_in to false with bitwidth as 10 is not supported.\n", __func__);
  BV_REQUIRE(ten_bit || !params.downshift_in, false,
             "%s: Setting downshift_in to true with bitwidth as 8 is not supported.\n", __func__);
  return true;
}

// An output row belongs to the band that holds the first of its `factor` input rows, so bands may
// part anywhere.
void image_plane_line_downscale_range(const line_downscale_ctx_t& ctx, uint8_t* scratch,
                                      bv::RowRange in_rows) {
  const Filter& vertical = kFilters[ctx.v_id];
  // Rounding both ends up makes neighbours meet without gap or overlap. With factor 4, input bands
  // 0 to 5 and 5 to 10 give output rows 0 to 2 and 2 to 3, whose windows are based at input rows
  // 0, 4 and 8.
  const bv::RowRange rows = {vertical.OutputSize(in_rows.begin), vertical.OutputSize(in_rows.end)};
  // A band shorter than the factor may hold no first row: input rows 2 to 4 at factor 4 give 1 to
  // 1, so that job has nothing to do.
  if (rows.begin == rows.end || ctx.params->in_desc.width == 0) return;
  if (ctx.use_ref) {
    bv::line_downscale::ReferenceBand(ctx, scratch, rows);
  } else {
    bv::line_downscale::VectorBand(ctx, scratch, rows);
  }
}

// `scratch` must already be aligned and hold a share for each job, since jobs write to their
// shares at the same time.
int image_plane_line_downscale_mt(const line_downscale_ctx_t& ctx, uint8_t* scratch,
                                  size_t scratch_per_thread, const thread_info_t& threads) {
  const uint32_t num_jobs = bv::JobCount(threads);
  const std::optional<int> result = bv::TryRunJobs(threads.thread_group, num_jobs, [&](uint32_t i) {
    image_plane_line_downscale_range(ctx, scratch + i * scratch_per_thread,
                                     bv::EvenBand(ctx.params->in_desc.height, num_jobs, i));
    return BV_OK;
  });
  // The jobs return BV_OK, so a failure here comes from the thread group.
  BV_REQUIRE(result, BV_FAILED, "%s: Failed to execute on thread group.\n", __func__);
  return *result;
}

int image_plane_line_downscale_main(const Params* params, const scratch_info_t* scratch,
                                    const thread_info_t* thread_info, bool use_ref) {
  const std::optional<Plan> plan = get_image_plane_line_downscale_params(params, scratch, use_ref);
  BV_REQUIRE(plan, BV_FAILED, "%s: Failed to get parameters for line based downscale.\n", __func__);
  // Without a thread record the call runs as a single thread on the caller.
  const thread_info_t threads = thread_info ? *thread_info : thread_info_t{nullptr, 1};
  // Reading `scratch->size` relies on the plan: there is none when `scratch` is null.
  BV_REQUIRE(check_image_plane_line_downscale_params(*plan, scratch->size, threads), BV_FAILED,
             "%s: Invalid parameters for line based downscale.\n", __func__);

  uint8_t* const aligned = static_cast<uint8_t*>(scratch->ptr) + plan->scratch_gap;
  if (threads.num_threads > 1) {
    return image_plane_line_downscale_mt(plan->ctx, aligned, plan->scratch_per_thread, threads);
  }
  image_plane_line_downscale_range(plan->ctx, aligned, {0, params->in_desc.height});
  return BV_OK;
}

}  // namespace

// The size leaves out the alignment gap, so it is enough for a buffer that starts on a 128-byte
// boundary; another start needs up to 127 bytes more. On failure `*size` is left unwritten.
int image_plane_line_downscale_get_scratch_size(const ScratchParams* params, uint32_t* size) {
  BV_REQUIRE(params, BV_FAILED, "%s: Received NULL scratch parameters.\n", __func__);
  BV_REQUIRE(size, BV_FAILED, "%s: Received NULL scratch size variable.\n", __func__);
  std::optional<uint64_t> need = image_plane_line_downscale_get_scratch_req_bwe(*params);
  if (need && params->use_ref) {
    const std::optional<uint64_t> ref = image_plane_line_downscale_get_scratch_req_ref(*params);
    // Both needs are known here, so this is the larger number, and one buffer serves either
    // implementation.
    need = ref ? std::max(need, ref) : std::nullopt;
  }
  // The needs are computed in 64 bits, and one that does not fit the 32-bit result is an error,
  // not cut short.
  BV_REQUIRE(need && bv::FitsU32(*need), BV_FAILED,
             "%s: Unable to determine required scratch from configuration.\n", __func__);
  *size = *need;
  return BV_OK;
}

// Uses the same factor on both axes, which also covers mixed ones: the vector need depends on the
// vertical factor only, the scalar need on the horizontal one only, and the loop visits each
// factor for both. The vector need tends to peak at the large factors with many taps, the scalar
// need at factor 1, where the lines are longest.
int image_plane_line_downscale_get_max_scratch_size(const ScratchParams* params, uint32_t* size) {
  BV_REQUIRE(params, BV_FAILED, "%s: Received NULL scratch parameters.\n", __func__);
  BV_REQUIRE(size, BV_FAILED, "%s: Received NULL scratch size variable.\n", __func__);
  uint32_t largest = 0;
  for (const Filter& filter : kFilters) {
    ScratchParams scaled = *params;
    scaled.out_width = filter.OutputSize(params->in_width);
    scaled.out_height = filter.OutputSize(params->in_height);
    uint32_t need = 0;
    BV_REQUIRE(image_plane_line_downscale_get_scratch_size(&scaled, &need) == BV_OK, BV_FAILED,
               "%s: Failed to get scratch size for factor: %lu.\n", __func__, filter.factor);
    largest = std::max(largest, need);
  }
  *size = largest;
  return BV_OK;
}

// Sizes round up: 10 by 4 gives 3. A tiny input can lead to another factor in the downscale
// itself: 3 by 8 gives 1, but so does factor 4, and the search there takes the smaller.
int image_plane_line_downscale_get_out_dim(uint32_t in_dim, uint32_t factor, uint32_t* out_dim) {
  BV_REQUIRE(out_dim, BV_FAILED, "%s: Received NULL output dimension.\n", __func__);
  const Filter* filter = std::find_if(std::begin(kFilters), std::end(kFilters),
                                      [&](const Filter& f) { return f.factor == factor; });
  BV_REQUIRE(filter != std::end(kFilters), BV_FAILED, "%s: Invalid downscale factor.\n", __func__);
  *out_dim = filter->OutputSize(in_dim);
  return BV_OK;
}

int image_plane_line_downscale(const Params* params, const scratch_info_t* scratch,
                               const thread_info_t* threads) {
  return image_plane_line_downscale_main(params, scratch, threads, /*use_ref=*/false);
}

int image_plane_line_downscale_ref(const Params* params, const scratch_info_t* scratch,
                                   const thread_info_t* threads) {
  return image_plane_line_downscale_main(params, scratch, threads, /*use_ref=*/true);
}
