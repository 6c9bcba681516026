// The downshift, the pack, the edge fill and the colour conversion, on one thread.
#include "bench/measure.h"
#include "morza/kernels/image_convert/image_convert.h"
#include "morza/kernels/image_plane_downshift/image_plane_downshift.h"
#include "morza/kernels/image_plane_edge/image_plane_edge.h"
#include "morza/kernels/image_plane_pack/image_plane_pack.h"
#include "morza/runtime/memory.h"

namespace {

using bench::Plane;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kLimit = 2.5;

// Fixes the thread argument to a count of one, which leaves the signature of the scalar twin.
// Downshift can then take either through one pointer type.
int DownshiftOnCaller(const image_plane_desc_t* in_desc, const uint8_t* in,
                      const image_plane_desc_t* out_desc, uint8_t* out, uint32_t shift,
                      bool keep_low_byte) {
  const thread_info_t caller = {nullptr, 1};
  return image_plane_downshift(in_desc, in, out_desc, out, shift, keep_low_byte, &caller);
}

void Downshift(benchmark::State& state, decltype(DownshiftOnCaller)* downshift, double limit) {
  const Plane in(kWidth, kHeight, 2), out(kWidth, kHeight);
  // The input has two bytes for each one written, so it sizes the copy.
  bench::Measure(state, in.bytes(), limit,
                 [&] { return downshift(in.desc(), in.data(), out.desc(), out.data(), 0, false); });
}
BENCHMARK_CAPTURE(Downshift, vector, DownshiftOnCaller, kLimit);
BENCHMARK_CAPTURE(Downshift, twin, image_plane_downshift_ref, bench::kNoLimit);

void Pack3(benchmark::State& state, decltype(image_plane_pack)* pack, double limit) {
  // Three one-byte planes go into rows of 3 * 1920 = 5760 bytes.
  const Plane y(kWidth, kHeight), u(kWidth, kHeight), v(kWidth, kHeight), out(3 * kWidth, kHeight);
  const uint8_t* const planes[] = {y.data(), u.data(), v.data()};
  bench::Measure(state, out.bytes(), limit, [&] {
    return pack(y.desc(), planes, 3, out.desc(), out.data(), nullptr, nullptr);
  });
}
BENCHMARK_CAPTURE(Pack3, vector, image_plane_pack, kLimit);
BENCHMARK_CAPTURE(Pack3, twin, image_plane_pack_ref, bench::kNoLimit);

// The border of a network input of three components, against a copy of the whole tensor.
void EdgeFill(benchmark::State& state, decltype(image_plane_edge_apply)* apply) {
  // Columns are counted in bytes, not pixels: 10 pixels of 3 components are 30.
  constexpr uint32_t kRows = 10, kDepth = 3, kColumns = 10 * kDepth;
  // Room for the border on all four sides: 5760 + 60 = 5820 bytes wide and 1080 + 20 = 1100 rows
  // high.
  const Plane tensor(kDepth * kWidth + 2 * kColumns, kHeight + 2 * kRows);
  // Has the picture's size but the tensor's stride, so that a step of one row skips the borders on
  // both sides.
  const image_plane_desc_t inner = {kDepth * kWidth, kHeight, {1, 1}, tensor.desc()->stride};
  // The first byte inside the border, 10 rows down and 30 bytes in. The kernel reaches the border
  // from here, outside the bounds that `inner` gives.
  uint8_t* first = bv::Row(tensor.data(), inner.stride, kRows) + kColumns;
  const image_plane_edge_config_t config = {
      IMAGE_PLANE_EDGE_CONDITION_REPLICATE, kRows, kRows, kColumns, kColumns, kDepth};
  bench::Measure(state, tensor.bytes(), bench::kNoLimit,
                 [&] { return apply(&inner, first, &config, 0, nullptr); });
}
BENCHMARK_CAPTURE(EdgeFill, vector, image_plane_edge_apply);
BENCHMARK_CAPTURE(EdgeFill, twin, image_plane_edge_apply_ref);

void Convert(benchmark::State& state, decltype(image_convert_yuv444p_to_rgb888p)* convert,
             double limit) {
  const Plane y(kWidth, kHeight), u(kWidth, kHeight), v(kWidth, kHeight);
  const Plane r(kWidth, kHeight), g(kWidth, kHeight), b(kWidth, kHeight);
  // One descriptor serves all three planes, which works because they were made with the same size
  // and so have the same stride.
  const image_yuv444p_t in = {*y.desc(), y.data(), u.data(), v.data()};
  const image_rgb888p_t out = {*r.desc(), r.data(), g.data(), b.data()};
  // As many bytes as the three input planes hold, 6220800, and as many again are written.
  bench::Measure(state, 3 * y.bytes(), limit,
                 [&] { return convert(&in, &out, nullptr, nullptr, nullptr); });
}
BENCHMARK_CAPTURE(Convert, vector, image_convert_yuv444p_to_rgb888p, kLimit);
BENCHMARK_CAPTURE(Convert, twin, image_convert_yuv444p_to_rgb888p_ref, bench::kNoLimit);

}  // namespace
