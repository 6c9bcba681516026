/*
 * Works out the expected output frame with scalar loops and the kernels' `_ref` forms. ModelFrame
 * first repeats the edge of the active area over the rest of the frame, which is already the
 * result when the widths are equal. Otherwise chroma gets a bilinear upscale, luma gets one that
 * is combined with the output of a convolution, and what lies outside the scaled active area is
 * zeroed. The scale factor comes from the widths of the two frames, so `out` must have its final
 * size beforehand.
 */
#include "tests/super_res/model.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "platform/networks/super_res_weights.h"

namespace test {
namespace {

const image_plane_desc_t& Desc(const Frame& frame, uint32_t plane) {
  return frame.image()->fmt_desc.planes[plane];
}

uint32_t Bitwidth(const Frame& frame) {
  return frame.image()->fmt_desc.fmt == IMAGE_FMT_P010 ? 10 : 8;
}

// Calls `visit(plane, x, y, pixel, size)` for every pixel of both planes.
template <class Visit>
void ForEachPixel(Frame& frame, Visit visit) {
  for (uint32_t plane : {0, 1}) {
    const image_plane_desc_t& desc = Desc(frame, plane);
    for (uint32_t y = 0; y < desc.height; ++y) {
      uint8_t* row = frame.Row(plane, y);
      for (uint32_t x = 0; x < desc.width; ++x)
        visit(plane, x, y, row + x * desc.bpp.num, desc.bpp.num);
    }
  }
}

// A chroma sample belongs to the picture if any of its pixels does.
void Pad(const Frame& in, uint32_t width, uint32_t height, Frame& out) {
  ForEachPixel(out, [&](uint32_t plane, uint32_t x, uint32_t y, uint8_t* pixel, size_t size) {
    // Both sizes must be at least 1, since 0 - 1 would wrap around. A height of 17 ends at luma
    // row 16 and chroma row 8, so nine chroma rows are kept.
    const uint32_t last_x = (width - 1) >> plane, last_y = (height - 1) >> plane;
    std::memcpy(pixel, in.Row(plane, std::min(y, last_y)) + std::min(x, last_x) * size, size);
  });
}

const networks::Network& NetworkFor(uint32_t in_width, uint32_t out_width, bool smoothed) {
  for (const networks::Network& network : networks::kNetworks) {
    // Compares the ratios without dividing: 52 to 78 fits a scale_num of 3 with a stride of 2, as
    // both products are 156.
    if (in_width * network.scale_num == out_width * network.graph.convolution.stride &&
        network.smoothed == smoothed) {
      return network;
    }
  }
  throw std::invalid_argument("No such factor.");
}

// The network sees the high byte of each luma sample, and the picture's edge repeated.
std::vector<uint8_t> Convolve(const kavi::Convolution& filter, const Frame& in) {
  const int width = Desc(in, 0).width, height = Desc(in, 0).height, size = Desc(in, 0).bpp.num;
  const int side = filter.size, step = filter.stride;
  std::vector<uint8_t> out;
  for (int y = 0; y < height; y += step) {
    for (int x = 0; x < width; x += step) {
      std::vector<int32_t> sums(filter.bias, filter.bias + filter.depth);
      for (int i = 0; i < side; ++i) {
        const uint8_t* row = in.Row(0, std::clamp(y + i - filter.Margin(), 0, height - 1));
        for (int j = 0; j < side; ++j) {
          const int sample =
              row[(std::clamp(x + j - filter.Margin(), 0, width - 1) + 1) * size - 1];
          for (size_t c = 0; c < sums.size(); ++c) sums[c] += filter.weights[c][i][j] * sample;
        }
      }
      // The shift rounds down, also below zero, and the clamp then turns negative sums into 0.
      for (int32_t sum : sums) out.push_back(std::clamp(sum >> filter.kShift, 0, 255));
    }
  }
  return out;
}

void Reconstruct(const Frame& in, const super_res_ctrls_t& ctrls, Frame& out) {
  const image_plane_desc_t& luma = Desc(out, 0);
  Frame bilinear(out.image()->fmt_desc);
  UpscalePlane(in, bilinear, 0);
  const bool smoothed = ctrls.nn.quality == 3;
  const networks::Network& network = NetworkFor(Desc(in, 0).width, luma.width, smoothed);
  const std::vector<uint8_t> residual = Convolve(network.graph.convolution, in);
  // A residual row covers `scale_num` rows of the output: 104 × 40 with a scale_num of 2 gives 20
  // rows of 208 bytes.
  const uint32_t row = luma.width * network.scale_num, rows = luma.height / network.scale_num;
  const image_plane_desc_t residual_desc = {row, rows, {1, 1}, row, rows};
  const super_res_post_proc_params_t params = {1 / 256.0f, -128, ctrls.post_proc, smoothed,
                                               Bitwidth(in)};
  ASSERT_EQ(super_res_post_proc_ref(&residual_desc, residual.data(), &luma, bilinear.Row(0, 0),
                                    &luma, out.Row(0, 0), &params, nullptr, nullptr),
            BV_OK);
}

}  // namespace

void UpscalePlane(const Frame& in, Frame& out, uint32_t plane) {
  // The last value is the number of samples in a pixel: 1 for luma and 2 for the interleaved
  // chroma.
  const upscale_pix_layout_t from = {{in.Row(plane, 0)}, 1, Bitwidth(in), plane + 1};
  const upscale_pix_layout_t to = {{out.Row(plane, 0)}, 1, Bitwidth(in), plane + 1};
  ASSERT_EQ(image_plane_upscale_bilinear_ref(&Desc(in, plane), &from, &Desc(out, plane), &to,
                                             nullptr, nullptr),
            BV_OK);
}

void ModelFrame(const Frame& in, uint32_t active_width, uint32_t active_height,
                const super_res_ctrls_t& ctrls, Frame& out) {
  const image_fmt_desc_t& from = in.image()->fmt_desc;
  const uint32_t out_width = Desc(out, 0).width;
  if (from.width == out_width) return Pad(in, active_width, active_height, out);

  Frame padded(from.fmt, from.width, from.height);
  Pad(in, active_width, active_height, padded);
  UpscalePlane(padded, out, 1);
  Reconstruct(padded, ctrls, out);

  // Rounds up to even sizes, so that the border never splits a chroma sample: 50 × 17 by 3/2 comes
  // to 75 × 25 and then to 76 × 26.
  const auto scaled = [&](uint32_t size) { return bv::RoundUp(size * out_width / from.width, 2); };
  const uint32_t width = scaled(active_width), height = scaled(active_height);
  ForEachPixel(out, [&](uint32_t plane, uint32_t x, uint32_t y, uint8_t* pixel, size_t size) {
    if (x << plane >= width || y << plane >= height) std::memset(pixel, 0, size);
  });
}

}  // namespace test
