/*
 * Times the line downscale from one input plane to 8-bit output of 1920 × 1080, by several
 * factors. The output size is fixed, so the input grows with the factor. LineDownscale builds the
 * planes and parameters, asks the library how much scratch the job needs, allocates it and only
 * then measures.
 */
#include "bench/measure.h"
#include "morza/kernels/image_plane_line_downscale/image_plane_line_downscale.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;  // Of the output.
constexpr double kLimit = 4;

void LineDownscale(benchmark::State& state, uint32_t factor, uint32_t components, uint32_t bitwidth,
                   bool twin = false) {
  const bool ten_bit = bitwidth == 10;
  // The ten-bit cases below have one component, so two bytes hold a pixel; at 8 bits each
  // component takes one.
  const bench::Plane in(kWidth * factor, kHeight * factor, ten_bit ? 2 : components);
  // The output layout counts as many planes as there are components, so the second plane is named
  // but not counted for luma.
  const bench::Plane first(kWidth, kHeight), second(kWidth, kHeight);
  const image_plane_line_downscale_params_t params = {
      *in.desc(),
      {{in.data()}, 1, components, bitwidth},
      *first.desc(),
      {{first.data(), second.data()}, components, 1, 8},
      ten_bit};

  const image_plane_line_downscale_scratch_params_t query = {
      in.desc()->width, in.desc()->height, components, kWidth, kHeight, 1, twin};
  // The kernel is told the exact size asked for, not the block's size after rounding.
  uint32_t size = 0;
  image_plane_line_downscale_get_scratch_size(&query, &size);
  const bench::Plane block(size, 1);
  const scratch_info_t scratch = {block.data(), size};

  const auto kernel = twin ? image_plane_line_downscale_ref : image_plane_line_downscale;
  bench::Measure(state, in.bytes(), twin ? bench::kNoLimit : kLimit,
                 [&] { return kernel(&params, &scratch, nullptr); });
}

// clang-format off
BENCHMARK_CAPTURE(LineDownscale, 8bit_by1/vector, 1, 1, 8);
BENCHMARK_CAPTURE(LineDownscale, 8bit_by2/vector, 2, 1, 8);
BENCHMARK_CAPTURE(LineDownscale, 8bit_by4/vector, 4, 1, 8);
BENCHMARK_CAPTURE(LineDownscale, 8bit_by8/vector, 8, 1, 8);
BENCHMARK_CAPTURE(LineDownscale, 10bit_by2/vector, 2, 1, 10);
BENCHMARK_CAPTURE(LineDownscale, 10bit_by4/vector, 4, 1, 10);
BENCHMARK_CAPTURE(LineDownscale, chroma_by1/vector, 1, 2, 8);
BENCHMARK_CAPTURE(LineDownscale, chroma_by2/vector, 2, 2, 8);
BENCHMARK_CAPTURE(LineDownscale, chroma_by4/vector, 4, 2, 8);
BENCHMARK_CAPTURE(LineDownscale, 8bit_by2/twin, 2, 1, 8, true);
// clang-format on

}  // namespace
