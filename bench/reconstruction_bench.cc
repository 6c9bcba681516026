// The reconstruction of a 3840 × 2160 luma plane on one thread.

#include "bench/measure.h"
#include "morza/super_res/super_res_post_proc.h"

namespace {

constexpr uint32_t kWidth = 3840;
constexpr uint32_t kHeight = 2160;
constexpr double kPlainLimit = 8;
constexpr double kSmoothedLimit = 12;

void Reconstruction(benchmark::State& state, decltype(super_res_post_proc)* reconstruct,
                    uint32_t bitwidth, uint32_t r, bool smoothing, double limit) {
  const uint32_t bpp = bitwidth == 8 ? 1 : 2;
  // The network's output holds r * r values for each pixel of a picture r times smaller each way,
  // laid side by side: by 3, 11520 × 720. That is as many bytes as the output has pixels.
  const bench::Plane nn(kWidth * r, kHeight / r);
  const bench::Plane bilinear(kWidth, kHeight, bpp), out(kWidth, kHeight, bpp);
  // The need depends on the width, factor and sample size, so it is asked for anew in each case.
  const uint32_t scratch_size = super_res_post_proc_get_scratch_size(kWidth, r, bpp, 1);
  const bench::Plane memory(scratch_size, 1);
  const scratch_info_t scratch = {memory.data(), scratch_size};
  const super_res_post_proc_params_t params = {1.0f / 256, -128, {1, -1, 1}, smoothing, bitwidth};
  // The yardstick stays one byte plane at both depths, so ten-bit figures include the cost of
  // samples twice as wide.
  bench::Measure(state, bench::kUhdPlaneBytes, limit, [&] {
    return reconstruct(nn.desc(), nn.data(), bilinear.desc(), bilinear.data(), out.desc(),
                       out.data(), &params, &scratch, nullptr);
  });
}

// Runs before main and registers 16 benchmarks, two for each mix of depth, factor and smoothing,
// with names such as Reconstruction/10bit_by3_smoothed/vector.
const bool kRegistered = [] {
  for (const uint32_t bitwidth : {8, 10}) {
    for (const uint32_t r : {2, 3}) {
      for (const bool smoothing : {false, true}) {
        const std::string name = "Reconstruction/" + std::to_string(bitwidth) + "bit_by" +
                                 std::to_string(r) + (smoothing ? "_smoothed" : "");
        benchmark::RegisterBenchmark((name + "/vector").c_str(), Reconstruction,
                                     super_res_post_proc, bitwidth, r, smoothing,
                                     smoothing ? kSmoothedLimit : kPlainLimit);
        benchmark::RegisterBenchmark((name + "/scalar").c_str(), Reconstruction,
                                     super_res_post_proc_ref, bitwidth, r, smoothing,
                                     bench::kNoLimit);
      }
    }
  }
  return true;
}();

}  // namespace
