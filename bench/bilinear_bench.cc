/*
 * Registers bilinear upscale benchmarks as the program starts, for a table of bit depths, sizes
 * and factors. Side allocates the planes of one end of an upscale and keeps the layout that points
 * into them. Single pairs two of these and Dual three, and both hand bench::Measure a call that
 * returns the kernel's status. The yardstick is a memcpy of as many bytes as the call writes.
 */
#include <string>
#include <vector>

#include "bench/measure.h"
#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"

namespace {

// The components of a pixel, and the planes that hold them.
struct Storage {
  uint32_t components;
  uint32_t planes;
};

constexpr Storage kLuma = {1, 1};
constexpr Storage kInterleaved = {2, 1};
constexpr Storage kPlanar = {2, 2};

struct Case {
  const char* name;
  uint32_t bitwidth;
  uint32_t width;  // Of the luma. Chroma has half of it each way.
  uint32_t height;
  uint32_t num;
  uint32_t den;
  double luma_limit;
};

constexpr Case kCases[] = {
    {"8bit_by2", 8, 1920, 1080, 2, 1, 2.5}, {"10bit_by2", 10, 1920, 1080, 2, 1, 2.5},
    {"8bit_by3", 8, 1280, 720, 3, 1, 4},    {"10bit_by3", 10, 1280, 720, 3, 1, bench::kNoLimit},
    {"8bit_by3_2", 8, 1280, 720, 3, 2, 6},
};

// One side of an upscale, at num/den times the input's size.
class Side {
 public:
  Side(const Case& c, Storage storage, uint32_t num, uint32_t den)
      : layout_{{}, storage.planes, c.bitwidth, storage.components} {
    // Chroma has two components, so the divisor also halves each side: 1280 wide by 3/2 gives 1280
    // * 3 / (2 * 2) = 960.
    const uint32_t divisor = den * storage.components;
    // Bytes per pixel of one plane: with one-byte samples, two interleaved components take 2 and
    // two planar ones take 1 each.
    const uint32_t bpp = bv::SampleBytes(layout_) * storage.components / storage.planes;
    for (uint32_t i = 0; i < storage.planes; ++i) {
      // The pointers stay good when the vector grows, as moving a Plane hands over its heap block
      // without copying it.
      layout_.planes[i] =
          planes_.emplace_back(c.width * num / divisor, c.height * num / divisor, bpp).data();
    }
  }

  const image_plane_desc_t* desc() const { return planes_[0].desc(); }
  const upscale_pix_layout_t* layout() const { return &layout_; }
  size_t bytes() const { return planes_.size() * planes_[0].bytes(); }

 private:
  std::vector<bench::Plane> planes_;
  upscale_pix_layout_t layout_;
};

double Limit(const Case& c, Storage storage, bool vector) {
  // Chroma is allowed half as much again, 2.5 becoming 3.75. kNoLimit is 0 and stays 0 when
  // multiplied, so a case without a target has none for chroma either.
  return vector ? c.luma_limit * (storage.components == 2 ? 1.5 : 1) : bench::kNoLimit;
}

void Single(benchmark::State& state, const Case& c, Storage storage, bool vector) {
  const Side in(c, storage, 1, 1), out(c, storage, c.num, c.den);
  const auto upscale = vector ? image_plane_upscale_bilinear : image_plane_upscale_bilinear_ref;
  bench::Measure(state, out.bytes(), Limit(c, storage, vector), [&] {
    return upscale(in.desc(), in.layout(), out.desc(), out.layout(), nullptr, nullptr);
  });
}

// As in a frame: the network's planes by 2, and the picture's chroma by the stream's factor.
void Dual(benchmark::State& state, const Case& c, bool vector) {
  const Side in(c, kInterleaved, 1, 1), a(c, kPlanar, 2, 1), b(c, kInterleaved, c.num, c.den);
  const auto upscale =
      vector ? image_plane_upscale_bilinear_dual : image_plane_upscale_bilinear_dual_ref;
  bench::Measure(state, a.bytes() + b.bytes(), Limit(c, kInterleaved, vector), [&] {
    return upscale(in.desc(), in.layout(), a.desc(), a.layout(), b.desc(), b.layout(), nullptr,
                   nullptr);
  });
}

// The lambda runs during static initialisation, so the benchmarks are registered before main looks
// for them.
[[maybe_unused]] const bool kRegistered = [] {
  for (const Case& c : kCases) {
    for (const bool vector : {true, false}) {
      // Gives names such as Bilinear/8bit_by2_chroma/vector.
      const auto name = [&](const char* kind) {
        return std::string("Bilinear/") + c.name + kind + (vector ? "/vector" : "/twin");
      };
      benchmark::RegisterBenchmark(name("").c_str(), Single, c, kLuma, vector);
      benchmark::RegisterBenchmark(name("_chroma").c_str(), Single, c, kInterleaved, vector);
      if (c.bitwidth == 8) benchmark::RegisterBenchmark(name("_dual").c_str(), Dual, c, vector);
    }
  }
  return true;
}();

}  // namespace
