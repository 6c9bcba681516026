// Times work against a memcpy in the same run, so that the figures carry over between machines.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "morza/image/plane.h"

namespace bench {

// The yardstick of whole stages and frames: one byte plane of 3840 × 2160.
constexpr size_t kUhdPlaneBytes = 3840 * 2160;

// For work that has no target, such as a scalar twin.
constexpr double kNoLimit = 0;

// A page-aligned plane of random bytes whose stride is a multiple of 128.
class Plane {
 public:
  Plane(uint32_t width, uint32_t height, uint32_t bpp = 1);

  const image_plane_desc_t* desc() const { return &desc_; }
  uint8_t* data() const { return data_.get(); }
  // Without the padding.
  size_t bytes() const { return bv::ByteWidth(desc_) * desc_.height; }

 private:
  image_plane_desc_t desc_;
  std::unique_ptr<uint8_t, decltype(&std::free)> data_;
};

// Ends the program with a failure, which a skipped benchmark would not.
[[noreturn]] void Fail(const char* reason);

// Runs `work`, which returns 0 on success, with warm buffers. Reports its median time over that of
// a memcpy of `memcpy_bytes` as "ratio", the same for the fastest runs as "best", and the target
// for the ratio as "limit". Returns the median time in seconds. Where `work` does the same thing
// `repeats` times, all these are for one of them.
double Measure(benchmark::State& state, size_t memcpy_bytes, double limit,
               const std::function<int()>& work, uint32_t repeats = 1);

}  // namespace bench
