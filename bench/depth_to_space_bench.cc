// Both forms of depth-to-space from 1920 × 1080 pixels, on one thread.
#include <vector>

#include "bench/measure.h"
#include "morza/kernels/image_plane_d2s/image_plane_d2s.h"
#include "morza/kernels/image_plane_d2s/image_plane_intrd2s.h"

namespace {

using bench::Plane;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kLimit = 2.5;

// Takes factor * factor input planes of equal size and fills one output that is factor times as
// large each way. By 3, nine planes of 1920 × 1080 become one of 5760 × 3240, so as many bytes are
// read as written. The pointer's type comes from the vector kernel, so a twin must have the same
// signature.
void PlanarD2s(benchmark::State& state, decltype(image_plane_d2s)* d2s, double limit) {
  const uint32_t factor = state.range(0), bpp = state.range(1);
  std::vector<Plane> in;
  std::vector<const uint8_t*> planes(factor * factor);
  for (const uint8_t*& plane : planes) plane = in.emplace_back(kWidth, kHeight, bpp).data();
  const Plane out(factor * kWidth, factor * kHeight, bpp);
  bench::Measure(state, out.bytes(), limit, [&] {
    return d2s(in[0].desc(), planes.data(), planes.size(), out.desc(), out.data(), nullptr,
               nullptr);
  });
}

void InterleavedD2s(benchmark::State& state, decltype(image_plane_intrd2s)* d2s, double limit) {
  const uint32_t factor = state.range(0), bpp = state.range(1);
  // All the samples of an output block lie side by side in one row, so only the width grows: by 2,
  // the input is 7680 × 1080.
  const Plane in(factor * factor * kWidth, kHeight, bpp);
  const Plane out(factor * kWidth, factor * kHeight, bpp);
  bench::Measure(state, out.bytes(), limit, [&] {
    return d2s(in.desc(), in.data(), out.desc(), out.data(), nullptr, nullptr);
  });
}

void Cases(benchmark::internal::Benchmark* benchmark) {
  // Four runs for each benchmark. The order of the lists must match range(0), the factor, and
  // range(1), the bytes per pixel.
  benchmark->ArgNames({"by", "bytes"})->ArgsProduct({{2, 3}, {1, 2}});
}

BENCHMARK_CAPTURE(PlanarD2s, vector, image_plane_d2s, kLimit)->Apply(Cases);
BENCHMARK_CAPTURE(PlanarD2s, twin, image_plane_d2s_ref, bench::kNoLimit)->Apply(Cases);
BENCHMARK_CAPTURE(InterleavedD2s, vector, image_plane_intrd2s, kLimit)->Apply(Cases);
BENCHMARK_CAPTURE(InterleavedD2s, twin, image_plane_intrd2s_ref, bench::kNoLimit)->Apply(Cases);

}  // namespace
