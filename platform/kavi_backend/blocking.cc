#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/kavi_backend/operations.h"

namespace kavi {
namespace {

constexpr uint32_t kPeriod = Blocking::kPeriod;
constexpr uint32_t kMaxWidth = 2048;

// Square roots in fixed point, so that a row's sums are integers.
constexpr int kRootBits = 8;
constexpr auto kRoots = [] {
  std::array<uint16_t, UINT8_MAX + 1> roots = {};
  uint32_t root = 0;
  for (uint32_t step = 0; step < roots.size(); ++step) {
    while (root * root < step << 2 * kRootBits) ++root;
    roots[step] = root;
  }
  return roots;
}();

// The BT.601 weights, in 256ths.
uint8_t Luma(const uint8_t* rgb) { return (77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8; }

// The steps in one direction, by their phase on the block grid.
class Activity {
 public:
  // Adds `count` steps, which all have the phase of `position`: from a[i] to b[i], for every
  // `spacing`-th i.
  void Add(uint32_t position, const uint8_t* a, const uint8_t* b, uint32_t count, size_t spacing) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count * spacing; i += spacing) sum += kRoots[std::abs(a[i] - b[i])];
    sums_[position % kPeriod] += sum;
    counts_[position % kPeriod] += count;
  }

  double PeakOverMedian(double floor) const {
    std::array<double, kPeriod> means;
    for (uint32_t phase = 0; phase < kPeriod; ++phase) {
      means[phase] = floor + std::ldexp(sums_[phase], -kRootBits) / counts_[phase];
    }
    std::sort(means.begin(), means.end());
    return 2 * means.back() / (means[kPeriod / 2 - 1] + means[kPeriod / 2]);
  }

 private:
  std::array<uint64_t, kPeriod> sums_ = {};
  std::array<uint64_t, kPeriod> counts_ = {};
};

}  // namespace

bool IsValid(const Blocking& blocking) {
  return blocking.activity_floor > 0 && std::isfinite(blocking.activity_floor) &&
         blocking.half_ratio > 1;
}

bool Run(const Blocking& blocking, const Tensor& in, const Tensor& out) {
  const auto [height, width, depth] = in.shape;
  // Every phase needs a step.
  if (std::min(height, width) <= kPeriod || width > kMaxWidth) return false;
  if (out.shape != Shape{1, 1, 1}) return false;

  Activity across, down;
  uint8_t lines[2][kMaxWidth];
  for (size_t y = 0; y < height; ++y) {
    uint8_t* line = lines[y % 2];
    for (size_t x = 0; x < width; ++x) line[x] = Luma(in.data + (y * width + x) * kInputDepth);
    for (uint32_t x = 1; x <= kPeriod; ++x) {
      across.Add(x, line + x - 1, line + x, (width - x + kPeriod - 1) / kPeriod, kPeriod);
    }
    if (y > 0) down.Add(y, lines[(y - 1) % 2], line, width, 1);
  }

  const double floor = blocking.activity_floor;
  const double ratio = (across.PeakOverMedian(floor) + down.PeakOverMedian(floor)) / 2;
  // On a logarithmic scale, so that grades of heavy damage still differ within a byte.
  const double damage = std::log(ratio) / std::log(blocking.half_ratio);
  *out.data = std::lround(UINT8_MAX / (1 + damage * damage));
  return true;
}

}  // namespace kavi
