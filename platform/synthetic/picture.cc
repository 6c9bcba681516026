/*
 * Paints pictures of random discs, resamples them, damages them by rounding in the cosine domain
 * and measures the difference between two. The arithmetic is done in floating point, and
 * ToSample() brings the results back to bytes. One seeded generator feeds all the painting, so
 * adding, dropping or reordering a draw changes every picture that follows from a seed.
 */
#include "platform/synthetic/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>

namespace synthetic {
namespace {

constexpr double kPeak = 255;

// Clamps first, since a byte would wrap: -3 becomes 0 and 255.4 becomes 255.
uint8_t ToSample(double value) { return std::lround(std::clamp(value, 0.0, kPeak)); }

// The standard fixes the engine's sequence but not the distributions', hence this one.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  // The engine yields 32 bits, which the factor scales to below 1. A draw of 2³¹ between 48 and
  // 208 gives 128.
  double Between(double low, double high) { return low + (high - low) * 0x1p-32 * engine_(); }

 private:
  std::mt19937 engine_;
};

// Paints a disc at random, with an edge about one sample wide. Returns its area.
double PaintDisc(std::vector<float>& canvas, int width, int height, double min_radius,
                 Random& random) {
  // The radius comes from an even draw of 1 / radius². For a least radius of 2.5 that runs from
  // 1/6400 to 0.16, and its middle, 0.08, gives about 3.5, so half of the discs are smaller than
  // that.
  constexpr double kMaxRadius = 80;
  constexpr double kEdgeWidth = 1.25;
  // With a density of 1 / radius³ the picture looks alike at every scale.
  const double radius =
      1 / std::sqrt(random.Between(1 / (kMaxRadius * kMaxRadius), 1 / (min_radius * min_radius)));
  // Each draw has a statement of its own, because the order in which a call's arguments are
  // evaluated is not fixed.
  const double centre_x = random.Between(0, width);
  const double centre_y = random.Between(0, height);
  const double level = random.Between(48, 208);
  // Dividing by the radius limits the change from centre to edge to 20 levels along each axis,
  // whatever the size.
  const double slope_x = random.Between(-20, 20) / radius;
  const double slope_y = random.Between(-20, 20) / radius;

  const double reach = radius + kEdgeWidth;
  for (int y = std::max<int>(centre_y - reach, 0); y < height && y < centre_y + reach; ++y) {
    for (int x = std::max<int>(centre_x - reach, 0); x < width && x < centre_x + reach; ++x) {
      const double dx = x - centre_x;
      const double dy = y - centre_y;
      const double inside = radius - std::sqrt(dx * dx + dy * dy);
      // Cover is one half on the circle itself and reaches 1 and 0 at 0.625 samples inside and
      // outside, which `reach` includes.
      const double cover = std::clamp(inside / kEdgeWidth + 0.5, 0.0, 1.0);
      float& value = canvas[y * width + x];
      // Moves the value towards the disc's shade. Full cover replaces it, so later discs hide
      // earlier ones.
      value += cover * (level + slope_x * dx + slope_y * dy - value);
    }
  }
  // Counts the whole disc, also what falls off the canvas.
  return std::numbers::pi * radius * radius;
}

// The Catmull-Rom spline.
double Cubic(double distance) {
  // It is 1 at zero and 0 at the other whole distances, so at an unchanged size samples keep their
  // values. At 0.5 it is 0.5625 and at 1.5 it is -0.0625.
  const double t = std::abs(distance);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  return t < 2 ? ((-0.5 * t + 2.5) * t - 4) * t + 2 : 0;
}

// Resamples each row from `from` values to `to`, and transposes: a second pass does the columns.
std::vector<float> ResampleRows(const std::vector<float>& in, int from, int to) {
  const int rows = in.size() / from;
  const double step = static_cast<double>(from) / to;
  // Halving gives a step and spread of 2: output 0 is centred at 0.5 and takes the eight inputs
  // from -3 to 4. Enlarging keeps the spread at 1, for about four.
  const double spread = std::max(step, 1.0);
  std::vector<float> out(static_cast<size_t>(to) * rows);
  for (int x = 0; x < to; ++x) {
    const double centre = (x + 0.5) * step - 0.5;
    const int first = std::ceil(centre - 2 * spread);
    std::vector<double> weights;
    double total = 0;
    for (int at = first; at < centre + 2 * spread; ++at) {
      total += weights.emplace_back(Cubic((at - centre) / spread));
    }
    // The weights depend on `x` alone and serve all rows. Positions beyond the row repeat its end
    // sample.
    for (int y = 0; y < rows; ++y) {
      double sum = 0;
      int at = first;
      for (const double weight : weights)
        sum += weight * in[y * from + std::clamp(at++, 0, from - 1)];
      // Sampled weights need not add up to 1, and dividing by their sum keeps a flat area flat.
      out[x * rows + y] = sum / total;
    }
  }
  return out;
}

constexpr int kBlockSize = 8;
using Block = std::array<std::array<double, kBlockSize>, kBlockSize>;

template <class Element>
Block MakeBlock(Element element) {
  Block block;
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) block[y][x] = element(y, x);
  }
  return block;
}

// basis × block × the transpose of basis.
Block Transform(const Block& basis, const Block& block) {
  const auto pass = [&](const Block& in) {
    return MakeBlock([&](int y, int x) {
      // Takes row `x` of the input where a product would take column `x`, so one pass gives basis
      // × transposed input. The second pass undoes that transposition and applies the basis to the
      // other side.
      return std::inner_product(basis[y].begin(), basis[y].end(), in[x].begin(), 0.0);
    });
  };
  return pass(pass(block));
}

// The orthonormal cosine basis.
double Cosine(int frequency, int position) {
  // The scale makes each row of unit length, so that the transpose is the inverse. A flat block of
  // 100 has a first coefficient of 800 and zeros elsewhere.
  return std::sqrt((frequency == 0 ? 1.0 : 2.0) / kBlockSize) *
         std::cos(std::numbers::pi * frequency * (position + 0.5) / kBlockSize);
}

}  // namespace

uint8_t Picture::At(int x, int y) const {
  // The limits are compared as int, so a negative position goes to 0 and does not wrap. The
  // picture must not be empty.
  return samples[std::clamp<int>(y, 0, height - 1) * width + std::clamp<int>(x, 0, width - 1)];
}

Picture FromPlane(const uint8_t* plane, size_t stride, uint32_t width, uint32_t height) {
  Picture picture = {width, height};
  for (uint32_t y = 0; y < height; ++y) {
    picture.samples.insert(picture.samples.end(), plane + y * stride, plane + y * stride + width);
  }
  return picture;
}

void ToPlane(const Picture& picture, uint8_t* plane, size_t stride) {
  for (size_t y = 0; y < picture.height; ++y) {
    std::copy_n(&picture.samples[y * picture.width], picture.width, plane + y * stride);
  }
}

Picture Discs(uint32_t width, uint32_t height, uint32_t seed, double min_radius) {
  constexpr double kLayers = 3;
  constexpr double kGrain = 3;
  Random random(seed);
  std::vector<float> canvas(size_t{width} * height, kPeak / 2);
  // Paints until the discs' areas add up to three canvases. Overlaps count in full, so spots of
  // the starting grey can remain. For 64 × 64 that is 12288, which one disc of radius 80 exceeds.
  for (double bare = kLayers * canvas.size(); bare > 0;) {
    bare -= PaintDisc(canvas, width, height, min_radius, random);
  }
  Picture picture = {width, height};
  for (const float value : canvas) {
    picture.samples.push_back(ToSample(value + random.Between(-kGrain, kGrain)));
  }
  return picture;
}

Picture Resize(const Picture& picture, uint32_t width, uint32_t height) {
  std::vector<float> values(picture.samples.begin(), picture.samples.end());
  // The first pass leaves `width` rows of the old height, so the second works on columns and turns
  // the picture upright again. Nothing is rounded in between.
  values = ResampleRows(ResampleRows(values, picture.width, width), picture.height, height);
  Picture resized = {width, height};
  for (const float value : values) resized.samples.push_back(ToSample(value));
  return resized;
}

Picture CodeInBlocks(const Picture& picture, double step) {
  const Block forward = MakeBlock(Cosine);
  const Block inverse = MakeBlock([&](int y, int x) { return forward[x][y]; });
  Picture coded = picture;
  for (uint32_t top = 0; top < picture.height; top += kBlockSize) {
    for (uint32_t left = 0; left < picture.width; left += kBlockSize) {
      // At() fills blocks that hang over the edge: with a width of 20, columns 20 to 23 of the
      // third block repeat column 19.
      const Block exact = Transform(
          forward, MakeBlock([&](int y, int x) { return picture.At(left + x, top + y); }));
      // With a step of 64 a coefficient of 100 becomes 128, and one of 31 vanishes.
      const Block block = Transform(
          inverse, MakeBlock([&](int y, int x) { return std::round(exact[y][x] / step) * step; }));
      for (uint32_t y = 0; y < kBlockSize && top + y < picture.height; ++y) {
        for (uint32_t x = 0; x < kBlockSize && left + x < picture.width; ++x) {
          coded.samples[(top + y) * picture.width + left + x] = ToSample(block[y][x]);
        }
      }
    }
  }
  return coded;
}

double Psnr(const Picture& a, const Picture& b) {
  double squares = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    const int error = a.samples[i] - b.samples[i];
    squares += error * error;
  }
  // An error of 1 in every sample gives about 48.1. `b` must have at least as many samples as `a`.
  return -10 * std::log10(squares / (kPeak * kPeak * a.samples.size()));
}

}  // namespace synthetic
