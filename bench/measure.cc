/*
 * Provides the buffers and the timing that the benchmarks share. Measure runs the work once
 * untimed, times it under the benchmark's own loop, then times memcpy on fresh planes and reports
 * the quotients as counters. The loop decides how many timings there are, while the memcpy has a
 * fixed number of runs.
 */
#include "bench/measure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <hwy/targets.h>

namespace bench {
namespace {

// Heads the figures with the Highway target that dispatch takes here: the best of those compiled
// that the processor supports.
[[maybe_unused]] const bool kVectorUnitShown = [] {
  // The lowest set bit is the best target, as Highway gives better ones lower bits: 12 & -12 is 4.
  const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
  benchmark::AddCustomContext("vector unit", hwy::TargetName(targets & -targets));
  return true;
}();

class Timings {
 public:
  template <class Work>
  void Time(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    // Makes the compiler treat the results as used, so that it finishes the writes before the
    // clock is read.
    benchmark::ClobberMemory();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    seconds_.push_back(elapsed.count());
  }

  double Best() const { return *std::min_element(seconds_.begin(), seconds_.end()); }
  double Median() {
    std::sort(seconds_.begin(), seconds_.end());
    // Needs at least one timing. For an even count this is the upper of the middle two: index 2 of
    // 4.
    return seconds_[seconds_.size() / 2];
  }

 private:
  std::vector<double> seconds_;
};

Timings TimeMemcpy(size_t bytes) {
  constexpr int kRuns = 101;
  const Plane from(bytes, 1), to(bytes, 1);
  Timings timings;
  for (int i = 0; i < kRuns; ++i) timings.Time([&] { std::memcpy(to.data(), from.data(), bytes); });
  return timings;
}

}  // namespace

Plane::Plane(uint32_t width, uint32_t height, uint32_t bpp)
    : desc_{width,
            height,
            {bpp, 1},
            static_cast<uint32_t>(bv::RoundUp(width * bpp, bv::kVectorBytes)),
            height},
      data_(nullptr, std::free) {
  // aligned_alloc wants a size that is a multiple of the alignment. Whole pages also divide evenly
  // into the 8-byte words that the generator fills.
  const size_t size = bv::RoundUp(bv::PlaneSize(desc_), bv::kPageBytes);
  data_.reset(static_cast<uint8_t*>(std::aligned_alloc(bv::kPageBytes, size)));
  // The generator has its default seed, so each plane starts with the same bytes in each run.
  // Filling also touches the pages before anything is timed.
  std::generate_n(reinterpret_cast<uint64_t*>(data()), size / sizeof(uint64_t), std::mt19937_64());
}

void Fail(const char* reason) {
  std::fprintf(stderr, "morza-bench: %s\n", reason);
  std::exit(EXIT_FAILURE);
}

double Measure(benchmark::State& state, size_t memcpy_bytes, double limit,
               const std::function<int()>& work, uint32_t repeats) {
  if (work() != BV_OK) Fail("The work failed.");
  Timings timings;
  while (state.KeepRunning()) timings.Time(work);

  Timings copy = TimeMemcpy(memcpy_bytes);
  state.counters["ratio"] = timings.Median() / repeats / copy.Median();
  state.counters["best"] = timings.Best() / repeats / copy.Best();
  if (limit != kNoLimit) state.counters["limit"] = limit;
  return timings.Median() / repeats;
}

}  // namespace bench
