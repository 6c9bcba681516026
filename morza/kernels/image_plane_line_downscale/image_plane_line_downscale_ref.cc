// The scalar twin: the definition of the result, one sample at a time.
#include <algorithm>

#include "morza/kernels/image_plane_line_downscale/band.h"
#include "morza/runtime/memory.h"

namespace bv::line_downscale {
namespace {

// A row or a column.
struct Line {
  const uint8_t* first;
  size_t step;  // In bytes.
  int64_t length;
};

uint8_t Filtered(const Filter& filter, const Line& line, uint32_t j) {
  uint32_t sum = (1U << filter.shift) / 2;
  for (uint32_t tap = 0; tap < filter.taps; ++tap) {
    const size_t position = std::clamp<int64_t>(filter.WindowStart(j) + tap, 0, line.length - 1);
    sum += filter.weights[tap] * line.first[position * line.step];
  }
  return sum >> filter.shift;
}

}  // namespace

void ReferenceBand(const line_downscale_ctx_t& ctx, uint8_t* scratch, RowRange rows) {
  const image_plane_line_downscale_params_t& params = *ctx.params;
  const image_plane_desc_t& in = params.in_desc;
  const uint32_t width = params.out_desc.width;

  for (uint32_t c = 0; c < ctx.components_per_pix; ++c) {
    // The high byte of a 10-bit sample is its second.
    const uint8_t* samples = params.in_layout.planes[0] + (params.downshift_in ? 1 : c);
    for (uint32_t y = 0; y < in.height; ++y) {
      const Line row = {Row(samples, in.stride, y), in.bpp.num, in.width};
      uint8_t* out = Row(scratch, width, y);
      for (uint32_t x = 0; x < width; ++x) out[x] = Filtered(kFilters[ctx.h_id], row, x);
    }
    for (uint32_t y = rows.begin; y < rows.end; ++y) {
      uint8_t* out = Row(params.out_layout.planes[c], params.out_desc.stride, y);
      for (uint32_t x = 0; x < width; ++x) {
        out[x] = Filtered(kFilters[ctx.v_id], {scratch + x, width, in.height}, y);
      }
    }
  }
}

}  // namespace bv::line_downscale
