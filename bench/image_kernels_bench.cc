// The kernels that take whole images and fields, with 1920 × 1080 on the smaller side.

#include <chrono>

#include "bench/measure.h"
#include "morza/kernels/image_ds/image_ds_2x_gaussian.h"
#include "morza/kernels/image_roi_split/image_roi_split.h"
#include "morza/kernels/mv_ds_4x_median/mv_ds_4x_median.h"
#include "tests/kernels/mv_median_model.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// A tightly packed image of random bytes.
class Image {
 public:
  // Twice the height in rows of one byte per pixel is more than NV12 needs, which is one and a
  // half. The image is given only the size that its descriptor asks for, and it points into
  // memory_, which must live as long as it does.
  Image(image_fmt_t fmt, uint32_t width, uint32_t height) : memory_(width, 2 * height) {
    image_fmt_desc_t desc;
    image_fmt_get_desc_tp_(fmt, width, height, &desc);
    const buf_desc_t buf = {BUF_DESC_NO_FD, memory_.data(),
                            image_fmt_desc_get_total_plane_size(&desc)};
    image_init(&image_, &desc, &buf);
  }

  image_t* get() { return &image_; }
  size_t bytes() const { return bv::FrameSize(image_.fmt_desc); }

 private:
  bench::Plane memory_;
  image_t image_;
};

void Gaussian(benchmark::State& state) {
  // The input has four times the pixels of the output, so the copy is sized by the input, where
  // most of the traffic is.
  Image in(IMAGE_FMT_NV12_Y, 2 * kWidth, 2 * kHeight), out(IMAGE_FMT_NV12_Y, kWidth, kHeight);
  bench::Measure(state, in.bytes(), /*limit=*/4,
                 [&] { return image_nv12_y_ds_2x_gaussian(in.get(), out.get()); });
}
BENCHMARK(Gaussian);

void RoiSplit(benchmark::State& state, uint32_t margin_x, uint32_t margin_y) {
  Image inside(IMAGE_FMT_NV12, kWidth, kHeight), outside(IMAGE_FMT_NV12, kWidth, kHeight);
  Image out(IMAGE_FMT_NV12, kWidth, kHeight);
  // For quarter the first four values are 480, 270, 1440 and 810, and for nearly_all they are 16,
  // 16, 1904 and 1064.
  const roi_split_params_t params = {margin_x,           margin_y, kWidth - margin_x,
                                     kHeight - margin_y, 4,        0x808010};
  bench::Measure(state, out.bytes(), /*limit=*/2.5,
                 [&] { return image_roi_split(inside.get(), outside.get(), &params, out.get()); });
}
BENCHMARK_CAPTURE(RoiSplit, quarter, kWidth / 4, kHeight / 4);
BENCHMARK_CAPTURE(RoiSplit, nearly_all, 16, 16);

// Its target is a "speedup" over the plain model, which is slow enough to be timed once.
void MvMedian(benchmark::State& state) {
  const bench::Plane in(4 * kWidth, 4 * kHeight, sizeof(mvec_t)),
      out(kWidth, kHeight, sizeof(mvec_t));
  const mv_field_t from = test::FieldOver(in);
  mv_field_t to = test::FieldOver(out);
  const double seconds = bench::Measure(state, in.bytes(), bench::kNoLimit,
                                        [&] { return mv_ds_4x_median(&from, &to); });
  // The model runs after Measure and overwrites the same output field. One pass is compared with
  // the kernel's median: 0.4 s against 0.05 s is a speedup of 8.
  const auto start = std::chrono::steady_clock::now();
  test::MedianModel(from, to);
  const std::chrono::duration<double> model = std::chrono::steady_clock::now() - start;
  state.counters["speedup"] = model.count() / seconds;
  // A floor, unlike "limit", which is a ceiling on the ratio.
  state.counters["least_speedup"] = 4;
}
BENCHMARK(MvMedian);

}  // namespace
