// Fits the super-resolution networks and prints super_res_weights.h.
//
// A synthetic picture is shrunk, and upscaled again by the library's bilinear kernel. The weights
// are those whose residual brings that upscale closest to the picture, by least squares. They
// thereby also undo the upscale's shift towards the top left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "platform/networks/residual.h"
#include "platform/synthetic/picture.h"

namespace networks {
namespace {

using kavi::Convolution;
using synthetic::Picture;

constexpr uint32_t kPictureSide = 384;  // Divisible by every factor, and fit to be a stride.
constexpr uint32_t kNumPictures = 3;
// Leaves out what the edge of the picture has a part in.
constexpr int kBorder = 12;
// The variance of a noise that the weights must bear. It keeps them small where the pictures say
// little, above all in the patterns that the box filter wipes out.
constexpr double kRidge = 0.25;

struct Design {
  const char* name;
  int num, den;
  bool smoothed;

  int Size() const { return 4 + den; }
  int Taps() const { return Size() * Size(); }
  int Depth() const { return num * num; }
  // The channel that serves an output pixel.
  int Channel(int x, int y) const { return y % num * num + x % num; }
};

constexpr Design kDesigns[] = {
    {"by_2", 2, 1, false},   {"by_2_smoothed", 2, 1, true},  //
    {"by_3", 3, 1, false},   {"by_3_smoothed", 3, 1, true},  //
    {"by_3_2", 3, 2, false}, {"by_3_2_smoothed", 3, 2, true},
};

// Gathers equations features · weights = target, and solves them in the least-squares sense.
class LeastSquares {
 public:
  explicit LeastSquares(size_t unknowns)
      : size_(unknowns), rows_(unknowns, std::vector<double>(unknowns + 1)) {}

  void Add(std::span<const double> features, double target) {
    for (size_t i = 0; i < size_; ++i) {
      const double feature = features[i];
      if (feature == 0) continue;
      for (size_t j = i; j < size_; ++j) rows_[i][j] += feature * features[j];
      rows_[i][size_] += feature * target;
    }
  }

  // The normal equations are symmetric and positive definite, so the elimination needs neither
  // pivoting nor the lower triangle.
  std::vector<double> Solve(double ridge) && {
    for (size_t i = 0; i < size_; ++i) rows_[i][i] += ridge;
    for (size_t i = 0; i < size_; ++i) {
      for (size_t below = i + 1; below < size_; ++below) {
        const double factor = rows_[i][below] / rows_[i][i];
        for (size_t j = below; j <= size_; ++j) rows_[below][j] -= factor * rows_[i][j];
      }
    }
    std::vector<double> weights(size_);
    for (size_t i = size_; i-- > 0;) {
      const double known =
          std::inner_product(weights.begin(), weights.end(), rows_[i].begin(), 0.0);
      weights[i] = (rows_[i][size_] - known) / rows_[i][i];
    }
    return weights;
  }

 private:
  size_t size_;
  std::vector<std::vector<double>> rows_;  // Each ends with its right-hand side.
};

Picture Bilinear(const Picture& small) {
  constexpr uint32_t kStride = kPictureSide;
  struct alignas(bv::kVectorBytes) Plane {
    uint8_t bytes[kStride * kPictureSide];
  };
  const auto in = std::make_unique<Plane>(), out = std::make_unique<Plane>();
  synthetic::ToPlane(small, in->bytes, kStride);
  const image_plane_desc_t in_desc = {small.width, small.height, {1, 1}, kStride, small.height};
  const image_plane_desc_t out_desc = {kPictureSide, kPictureSide, {1, 1}, kStride, kPictureSide};
  const upscale_pix_layout_t from = {{in->bytes}, 1, 8, 1}, to = {{out->bytes}, 1, 8, 1};
  if (image_plane_upscale_bilinear(&in_desc, &from, &out_desc, &to, nullptr, nullptr) != BV_OK) {
    std::exit(EXIT_FAILURE);
  }
  return synthetic::FromPlane(out->bytes, kStride, kPictureSide, kPictureSide);
}

// The window that serves an output pixel, less its mean: weights fitted to that sum to 0, and
// leave a flat picture alone.
void ReadWindow(const Design& design, const Picture& small, int x, int y, double gain,
                std::span<double> window) {
  const int size = design.Size();
  const int margin = (size - design.den) / 2;
  const int left = x / design.num * design.den - margin;
  const int top = y / design.num * design.den - margin;
  for (int i = 0; i < design.Taps(); ++i) window[i] = small.At(left + i % size, top + i / size);
  const double mean = std::accumulate(window.begin(), window.end(), 0.0) / design.Taps();
  for (double& sample : window) sample = (sample - mean) * gain;
}

// The weights of all channels in one vector, and the mean of what each channel has to add.
struct Fit {
  std::vector<double> weights, means;
};

// The box filter averages num × num pixels, one of each channel, and so ties the channels together.
Fit FitDesign(const Design& design) {
  const int box = design.smoothed ? design.num : 1;
  LeastSquares system(design.Depth() * design.Taps());
  std::vector<double> sums(design.Depth());
  double count = 0;
  for (uint32_t seed = 0; seed < kNumPictures; ++seed) {
    const Picture picture = synthetic::Discs(kPictureSide, kPictureSide, seed);
    const uint32_t side = kPictureSide * design.den / design.num;
    const Picture small = synthetic::Resize(picture, side, side);
    const Picture bilinear = Bilinear(small);
    for (int y = kBorder; y < static_cast<int>(kPictureSide) - kBorder; ++y) {
      for (int x = kBorder; x < static_cast<int>(kPictureSide) - kBorder; ++x) {
        std::vector<double> features(design.Depth() * design.Taps());
        int base = 0;
        for (int i = 0; i < box * box; ++i) {
          const int from_x = x - box / 2 + i % box;
          const int from_y = y - box / 2 + i / box;
          base += bilinear.At(from_x, from_y);
          ReadWindow(design, small, from_x, from_y, 1.0 / (box * box),
                     std::span(features).subspan(design.Channel(from_x, from_y) * design.Taps(),
                                                 design.Taps()));
        }
        const int target = picture.At(x, y) - base / (box * box);
        system.Add(features, target);
        sums[design.Channel(x, y)] += target;
        count += 1.0 / design.Depth();
      }
    }
  }
  for (double& sum : sums) sum /= count;
  return {std::move(system).Solve(kRidge * count), sums};
}

constexpr int kOne = 1 << Convolution::kShift;

// Rounds to nearest, and makes up for the truncations of the upscale and the box filter as far as
// a flat picture still gets no residual.
int Bias(double mean) {
  return kZeroResidual * kOne + std::clamp<int>(std::lround((mean + 0.5) * kOne), 0, kOne - 1);
}

// Each weight takes up the rounding error of those before it, so that they still sum to 0.
void PrintWeights(std::span<const double> weights, size_t size) {
  double exact = 0;
  long rounded = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    exact += weights[i] * kOne;
    const long weight = std::lround(exact) - rounded;
    rounded += weight;
    // Two rows of the window on each line.
    const char* before = i % size ? "," : i % (2 * size) ? "}, {" : "},\n         {";
    std::printf("%s%6ld", i == 0 ? "        {{" : before, weight);
  }
  std::printf("}},\n");
}

void PrintNetwork(const Design& design) {
  const Fit fit = FitDesign(design);
  std::printf("    {%d, %s, {.name = \"%s\", .operation = kavi::Operation::kConvolution,\n",
              design.num, design.smoothed ? "true" : "false", design.name);
  std::printf("     .convolution = {.size = %d, .stride = %d, .depth = %d,\n      .bias = {",
              design.Size(), design.den, design.Depth());
  for (int c = 0; c < design.Depth(); ++c) std::printf("%s%d", c ? ", " : "", Bias(fit.means[c]));
  std::printf("},\n      .weights = {\n");
  for (int c = 0; c < design.Depth(); ++c) {
    PrintWeights(std::span(fit.weights).subspan(c * design.Taps(), design.Taps()), design.Size());
  }
  std::printf("    }}}},\n");
}

}  // namespace
}  // namespace networks

int main() {
  std::printf(R"(// Generated. To fit the weights again:
//   build/release/bin/morza-fit-weights > platform/networks/super_res_weights.h
#pragma once

#include "platform/networks/residual.h"

namespace networks {

// clang-format off
constexpr Network kNetworks[] = {
)");
  for (const networks::Design& design : networks::kDesigns) networks::PrintNetwork(design);
  std::printf("};\n// clang-format on\n\n}  // namespace networks\n");
}
