/*
 * Times nearest-neighbour upscaling of a 1920 × 1080 plane by whole factors. NearestNeighbor
 * builds an input of interleaved components and one or two output planes, then measures the kernel
 * against a memcpy of all the output bytes. The twin gets no target.
 */
#include <vector>

#include "bench/measure.h"
#include "morza/kernels/image_plane_upscale/image_plane_upscale_nearest_neighbor.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;  // Of the input.
constexpr double kLimit = 2.5;

// One plane of interleaved components, into one plane or two.
void NearestNeighbor(benchmark::State& state, uint32_t factor, uint32_t components,
                     uint32_t bitwidth, uint32_t out_planes, bool twin = false) {
  // Bytes of a whole input pixel, which the output planes share equally: two 16-bit components
  // make 4 bytes, or 2 in each of two planes.
  const uint32_t bpp = components * bitwidth / 8;
  const bench::Plane in(kWidth, kHeight, bpp);
  const upscale_pix_layout_t in_layout = {{in.data()}, 1, bitwidth, components};
  std::vector<bench::Plane> out;
  upscale_pix_layout_t out_layout = {{}, out_planes, bitwidth, components};
  for (uint32_t i = 0; i < out_planes; ++i) {
    // Growing the vector moves the Plane objects but not their heap blocks, so earlier pointers
    // hold.
    out_layout.planes[i] =
        out.emplace_back(kWidth * factor, kHeight * factor, bpp / out_planes).data();
  }

  const auto kernel =
      twin ? image_plane_upscale_nearest_neighbor_ref : image_plane_upscale_nearest_neighbor;
  bench::Measure(state, out[0].bytes() * out_planes, twin ? bench::kNoLimit : kLimit, [&] {
    return kernel(in.desc(), &in_layout, out[0].desc(), &out_layout, nullptr, nullptr);
  });
}

// clang-format off
BENCHMARK_CAPTURE(NearestNeighbor, 8bit_by1/vector, 1, 1, 8, 1);
BENCHMARK_CAPTURE(NearestNeighbor, 8bit_by2/vector, 2, 1, 8, 1);
BENCHMARK_CAPTURE(NearestNeighbor, 8bit_by4/vector, 4, 1, 8, 1);
BENCHMARK_CAPTURE(NearestNeighbor, chroma_by2/vector, 2, 2, 8, 1);
BENCHMARK_CAPTURE(NearestNeighbor, four_components_by2/vector, 2, 4, 8, 1);
// By 1 the size does not change, so the work is just the separation of the two components.
BENCHMARK_CAPTURE(NearestNeighbor, split_8bit_by1/vector, 1, 2, 8, 2);
BENCHMARK_CAPTURE(NearestNeighbor, split_8bit_by2/vector, 2, 2, 8, 2);
BENCHMARK_CAPTURE(NearestNeighbor, split_16bit_by2/vector, 2, 2, 16, 2);
BENCHMARK_CAPTURE(NearestNeighbor, 8bit_by2/twin, 2, 1, 8, 1, true);
// clang-format on

}  // namespace
