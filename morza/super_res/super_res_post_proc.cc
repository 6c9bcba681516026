/*
 * Checks a call completely, then turns each network row into r output lines. The work goes to the
 * calling thread as one range, or to several jobs that each take a band of network rows and a
 * slice of the scratch. Without smoothing the row kernel writes straight into the output. With it,
 * the kernel fills a small ring of lines, from which a box filter writes the output. Jobs share
 * only constant arguments, and compute the rows beside their band themselves, so they need no
 * order among them.
 */
#include "morza/super_res/super_res_post_proc.h"

#include "morza/kernels/image_plane_d2s/d2s_checks.h"
#include "morza/kernels/image_plane_d2s/image_plane_intrd2s.h"
#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"
#include "morza/super_res/super_res_post_proc_args.h"
#include "morza/super_res/super_res_post_proc_kernels.h"
#include "morza/super_res/super_res_post_proc_line_view.h"

using namespace bv::depth_to_space;

namespace {

constexpr super_res_post_proc_ctrls_t kDefaultCtrls = {1.0f, -1.0f, 1.0f};
constexpr super_res_post_proc_ctrls_limits_t kLimits = {0.0f, 2.0f, -1.0f, 1.0f};
constexpr float kMaxQuantScale = 0.04f;
constexpr int32_t kMaxQuantOffset = 255;

// A NaN is within no range.
template <class T>
bool Within(T value, T lowest, T highest) {
  return value >= lowest && value <= highest;
}

// The lines of one network row, and the r - 1 before them that smoothing still reads.
uint32_t RingLines(uint32_t r) { return 2 * r - 1; }

// One worker's ring, with room to align it.
uint64_t SliceSize(uint64_t line_bytes, uint32_t r) {
  // The sum is in 64 bits, so that a wide line does not wrap. With vectors of 64 bytes, for
  // example, a line of 1900 bytes takes 1920, and a factor of 3 needs 5 × 1920 + 64 = 9664 bytes.
  return bv::RoundUp(line_bytes, bv::kVectorBytes) * RingLines(r) + bv::kVectorBytes;
}

// Strides are not compared, so the two planes may be padded differently.
bool check_valid_bilinear_plane_desc(const image_plane_desc_t* bilinear,
                                     const image_plane_desc_t& out, uint32_t bitwidth) {
  if (!check_valid_plane_desc(bilinear)) return false;
  BV_REQUIRE(bilinear->bpp == out.bpp, false,
             "%s: Invalid bpp, bilinear bpp %lu and output bpp %lu may not differ\n", __func__,
             bilinear->bpp.num, out.bpp.num);
  BV_REQUIRE(bilinear->width == out.width, false,
             "%s: Invalid bilinear width, width %lu must match output width %lu\n", __func__,
             bilinear->width, out.width);
  BV_REQUIRE(bilinear->height == out.height, false,
             "%s: Invalid bilinear height, height %lu must match output height %lu\n", __func__,
             bilinear->height, out.height);
  // 8 bits need 1 byte and 10 bits need 2. Other widths from 9 to 16 also pass with 2 bytes here,
  // and are refused later by check_valid_scalar_params.
  BV_REQUIRE(bv::DivideRoundingUp(bitwidth, 8) == bilinear->bpp.num, false,
             "%s: Invalid bpp %lu for bitwidth %d", __func__, bilinear->bpp.num, bitwidth);
  return true;
}

// Both ends are allowed. A scale of 0 makes the residual 0 for any element.
bool validate_quant_params(float scale, int32_t offset) {
  BV_REQUIRE(Within(scale, 0.0f, kMaxQuantScale), false,
             "%s: Quantization scale must be in the range %f to %f, but got %f instead\n", __func__,
             0.0f, kMaxQuantScale, scale);
  BV_REQUIRE(Within(offset, -kMaxQuantOffset, kMaxQuantOffset), false,
             "%s: Quantization offset must be in the range %d to %d, but got %ldinstead\n",
             __func__, -kMaxQuantOffset, kMaxQuantOffset, offset);
  return true;
}

bool check_valid_scalar_params(const super_res_post_proc_params_t* params) {
  BV_REQUIRE(params, false, "%s: Received NULL args\n", __func__);
  BV_REQUIRE(super_res_post_proc_validate_ctrls(&params->ctrls) == BV_OK, false,
             "%s: Received invalid controls\n", __func__);
  BV_REQUIRE(validate_quant_params(params->quant_scale, params->quant_offset), false,
             "%s: Received invalid quantization params\n", __func__);
  BV_REQUIRE(params->bitwidth == 8 || params->bitwidth == 10, false,
             "%s: Recieved invalid bitwidth %d", __func__, params->bitwidth);
  return true;
}

// Does not look at `smoothing`, so a plain call has the same requirement. The product saturates,
// so an enormous request cannot wrap round to a small one that a short buffer would meet.
uint64_t RequiredScratch(const post_proc_args_t& args) {
  if (args.nn_desc->width == 0) return 0;
  const uint32_t r = InterleavedFactor(*args.nn_desc, *args.out_desc);
  return bv::SaturatingProduct(SliceSize(bv::ByteWidth(*args.out_desc), r),
                               bv::RequestedThreads(args.thread));
}

// Writes the output lines of ranges of network rows, for a valid call with one-byte elements.
class RangeWorker {
 public:
  explicit RangeWorker(const post_proc_args_t& args)
      : args_(args),
        r_(InterleavedFactor(*args.nn_desc, *args.out_desc)),
        kernels_(bv::post_proc::ChooseKernels(args.params->bitwidth, r_)),
        params_{args.out_desc->width, args.out_desc->stride, args.bilinear_desc->stride,
                bv::post_proc::FixedPoint(*args.params)} {}

  void WritePlain(bv::RowRange rows) const {
    // Row y owns the output lines r × y to r × y + r - 1, so separate ranges write separate lines.
    for (uint32_t y = rows.begin; y < rows.end; ++y) {
      Produce(y, [&](uint32_t line) { return OutputRow(line); });
    }
  }

  // The rows beside the range are computed again, so no worker reads another's results.
  void WriteSmoothed(bv::RowRange rows, line_view_t& ring) const {
    // Cannot wrap below 0, since post_proc_bwe_range returns early for an empty range and so for a
    // plane without rows.
    ring.max = args_.out_desc->height - 1;
    const auto slot = [&](uint32_t line) { return ring.Line(line); };
    // The first output line that is not written yet. emit_until writes from here up to, but
    // without, `end_line`, and moves it on.
    uint32_t next_line = r_ * rows.begin;
    const auto emit_until = [&](uint32_t end_line) {
      ring.MoveTo(next_line);
      kernels_.box(ring, end_line - next_line, params_, OutputRow(next_line));
      next_line = end_line;
    };

    // A 3 × 3 box reads the line below, so its output trails by one.
    const uint32_t lag = r_ == 3 ? 1 : 0;
    // The box also reads above the line it writes, so the first line of the range needs the row
    // before it. The top row of the picture has none.
    if (rows.begin > 0) Produce(rows.begin - 1, slot);
    for (uint32_t y = rows.begin; y < rows.end; ++y) {
      Produce(y, slot);
      emit_until(r_ * (y + 1) - lag);
    }
    if (lag == 0) return;
    // One line is still owed, 11 in the example above, and it reads the first line of the next
    // row. At the bottom of the picture there is no such row, and the ring has only `max` to go
    // by.
    if (rows.end < args_.nn_desc->height) Produce(rows.end, slot);
    emit_until(r_ * rows.end);
  }

 private:
  uint8_t* OutputRow(uint32_t line) const { return bv::Row(args_.out, params_.out_stride, line); }

  // Computes the lines of network row `y`, each at the address that `place` gives for it.
  void Produce(uint32_t y, bv::FunctionRef<uint8_t*(uint32_t line)> place) const {
    // Entries from r on keep their zero value, as only the first r get an address.
    bv::post_proc::Lines lines = {};
    for (uint32_t sy = 0; sy < r_; ++sy) lines[sy] = place(r_ * y + sy);
    kernels_.row(bv::Row(args_.nn, args_.nn_desc->stride, y),
                 bv::Row(args_.bilinear, params_.bilinear_stride, r_ * y), params_, lines);
  }

  // Held by reference, so the arguments must outlive the worker. Members are initialized in the
  // order of declaration, and the choice of kernels reads `r_`, so `r_` must stay ahead of
  // `kernels_`.
  const post_proc_args_t& args_;
  uint32_t r_;
  bv::post_proc::Kernels kernels_;
  post_proc_kernel_params_t params_;
};

int post_proc_bwe_range(const post_proc_args_t& args, scratch_info_t slice, bv::RowRange rows) {
  // A range can be empty when the picture has no rows, and that counts as success.
  if (args.nn_desc->width == 0 || rows.begin == rows.end) return BV_OK;
  // The checks let a 10-bit call through with two-byte network elements, but the kernels here take
  // one byte, so such a call ends in failure.
  BV_REQUIRE(args.nn_desc->bpp.num == 1, BV_FAILED, "%s: Unable to resolve process fptr\n",
             __func__);

  const RangeWorker worker(args);
  const uint32_t r = InterleavedFactor(*args.nn_desc, *args.out_desc);
  // A 1 × 1 box would change nothing, so a factor of 1 takes the plain path and needs no ring.
  if (!args.params->smoothing || r == 1) {
    worker.WritePlain(rows);
    return BV_OK;
  }
  line_view_t ring(bv::ByteWidth(*args.out_desc), RingLines(r), slice.ptr, slice.size);
  BV_REQUIRE(ring.buffer, BV_FAILED, "%s: Unable to create line view\n", __func__);
  worker.WriteSmoothed(rows, ring);
  return BV_OK;
}

int post_proc_bwe_mt(const post_proc_args_t& args, scratch_info_t scratch) {
  const uint32_t num_jobs = bv::JobCount(*args.thread);
  return bv::RunJobs(__func__, args.thread->thread_group, num_jobs, [&](uint32_t job) {
    // The division rounds down: 1000 bytes for 3 jobs give slices of 333 at 0, 333 and 666. Slices
    // can thus start at any address, which is why SliceSize leaves room to align. Without scratch
    // each job gets a null slice of size 0.
    const uint32_t size = scratch.size / num_jobs;
    return post_proc_bwe_range(args, {static_cast<uint8_t*>(scratch.ptr) + job * size, size},
                               bv::EvenBand(args.nn_desc->height, num_jobs, job));
  });
}

}  // namespace

int super_res_post_proc_get_default_ctrls(super_res_post_proc_ctrls_t* out) {
  if (!out) return BV_FAILED;
  *out = kDefaultCtrls;
  return BV_OK;
}

int super_res_post_proc_ctrls_get_limits(super_res_post_proc_ctrls_limits_t* out) {
  if (!out) return BV_FAILED;
  *out = kLimits;
  return BV_OK;
}

int super_res_post_proc_validate_ctrls(const super_res_post_proc_ctrls_t* ctrls) {
  BV_REQUIRE(ctrls, BV_FAILED, "%s: Received NULL args\n", __func__);
  // The names bind by position, so the order of the fields in both records matters here.
  const auto [gain, lower, upper] = *ctrls;
  const auto [gain_min, gain_max, clip_min, clip_max] = kLimits;
  BV_REQUIRE(Within(gain, gain_min, gain_max), BV_FAILED,
             "%s: Residual gain must be in the range %f to %f, but got %f instead\n", __func__,
             gain_min, gain_max, gain);
  BV_REQUIRE(Within(lower, clip_min, clip_max), BV_FAILED,
             "%s: Residual clip lower bound must be in the range %f to %f, but got %f instead\n",
             __func__, clip_min, clip_max, lower);
  BV_REQUIRE(Within(upper, clip_min, clip_max), BV_FAILED,
             "%s: Residual clip upper bound must be in the range %f to %f, but got %f instead\n",
             __func__, clip_min, clip_max, upper);
  // Equal bounds are valid. A NaN does not get this far, because the range checks above refuse it.
  BV_REQUIRE(lower <= upper, BV_FAILED,
             "%s: Invalid residual clip bound provided, the residual clip upper bound must be "
             "greater than or equal to the lower bound\n",
             __func__);
  return BV_OK;
}

bool super_res_post_proc_query_d2s_factor_supported(uint32_t r) {
  return image_plane_intrd2s_query_d2s_factor_supported(r);
}

bool super_res_post_proc_query_bpp_supported(uint32_t bytes) {
  return image_plane_intrd2s_query_bpp_supported(bytes);
}

uint32_t super_res_post_proc_get_scratch_size(uint32_t width, uint32_t r, uint32_t bytes_per_pixel,
                                              uint32_t threads) {
  // RequiredScratch also builds on SliceSize. A change to the ring's needs belongs there, so that
  // the size callers are told and the size that is checked stay in step.
  return SliceSize(uint64_t{width} * bytes_per_pixel, r) * threads;
}

bool check_valid_args(const post_proc_args_t* args) {
  // The checks of the planes need the bit width, so missing parameters are reported first.
  if (!args->params) return check_valid_scalar_params(nullptr);
  const uint32_t bitwidth = args->params->bitwidth;
  // The order matters, as each check relies on those before it: descriptors are checked before the
  // pointers and sizes that depend on them, and the scratch comes last because its size needs the
  // factor. Only 10-bit output may differ from the network plane in bytes per element.
  return check_valid_in_out_plane_desc(args->nn_desc, args->out_desc,
                                       /*bpp_may_differ=*/bitwidth != 8) &&
         CheckInterleavedSizes(*args->nn_desc, *args->out_desc) &&
         check_valid_bilinear_plane_desc(args->bilinear_desc, *args->out_desc, bitwidth) &&
         check_valid_plane_ptr(args->nn, *args->nn_desc) &&
         check_valid_plane_ptr(args->out, *args->out_desc) &&
         check_valid_plane_ptr(args->bilinear, *args->bilinear_desc) &&
         check_valid_scalar_params(args->params) && check_thread_info_valid(args->thread) &&
         bv::check_scratch_info_valid(args->scratch, RequiredScratch(*args));
}

int super_res_post_proc(const image_plane_desc_t* nn_desc, const void* nn,
                        const image_plane_desc_t* bilinear_desc, const void* bilinear,
                        const image_plane_desc_t* out_desc, void* out,
                        const super_res_post_proc_params_t* params, const scratch_info_t* scratch,
                        const thread_info_t* thread) {
  const post_proc_args_t args = {nn_desc, nn,     bilinear_desc, bilinear, out_desc,
                                 out,     params, scratch,       thread};
  if (!check_valid_args(&args)) return BV_FAILED;
  // A null `scratch` becomes an empty record, so the code below does not have to test the pointer.
  const scratch_info_t lent = scratch ? *scratch : scratch_info_t{};
  return thread ? post_proc_bwe_mt(args, lent)
                : post_proc_bwe_range(args, lent, {0, nn_desc->height});
}
