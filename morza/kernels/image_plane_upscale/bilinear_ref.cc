// The scalar twin of the bilinear upscale, which defines its arithmetic.
#include <algorithm>

#include "morza/kernels/image_plane_upscale/bilinear_paths.h"
#include "morza/runtime/memory.h"

namespace bv::bilinear {
namespace {

// The two input columns, or rows, between which an output one lies. Their weights add up to num.
struct Neighbours {
  uint32_t before;
  uint32_t after;
  uint32_t weight_before;
  uint32_t weight_after;
};

Neighbours NeighboursOf(uint32_t out_index, Factor factor, uint32_t in_size) {
  const uint64_t position = uint64_t{out_index} * factor.den;
  const uint32_t before = position / factor.num;
  const uint32_t phase = position % factor.num;
  return {before, std::min(before + 1, in_size - 1), factor.num - phase, phase};
}

// Divides by the total weight. A multiply by 114/1024 stands for a division by 9; being a little
// more, it raises flat 10-bit values from 512 up by 1.
uint32_t Normalise(uint32_t sum, Factor factor) {
  return factor.num == 2 ? sum / 4 : sum * 114 / 1024;
}

template <class Sample, uint32_t kBits>
void UpscaleComponent(const upscale_params_t& params, uint32_t component) {
  constexpr uint32_t kUnusedBits = 8 * sizeof(Sample) - kBits;
  constexpr uint32_t kMaxValue = (1 << kBits) - 1;
  const Factor factor = FactorOf(params);
  const image_plane_desc_t& in = *params.in_desc;
  const image_plane_desc_t& out = *params.out_desc;
  const uint8_t* source = FirstSample(*params.in_layout, component);
  uint8_t* target = FirstSample(*params.out_layout, component);

  const auto value_at = [&](size_t x, uint32_t y) -> uint32_t {
    const uint8_t* sample = Row(source, in.stride, y) + x * in.bpp.num;
    return *reinterpret_cast<const Sample*>(sample) >> kUnusedBits;
  };
  for (uint32_t y = 0; y < out.height; ++y) {
    const Neighbours rows = NeighboursOf(y, factor, in.height);
    for (size_t x = 0; x < out.width; ++x) {
      const Neighbours columns = NeighboursOf(x, factor, in.width);
      const auto across = [&](uint32_t row) {
        return columns.weight_before * value_at(columns.before, row) +
               columns.weight_after * value_at(columns.after, row);
      };
      const uint32_t sum =
          rows.weight_before * across(rows.before) + rows.weight_after * across(rows.after);
      *reinterpret_cast<Sample*>(Row(target, out.stride, y) + x * out.bpp.num) =
          std::min(Normalise(sum, factor), kMaxValue) << kUnusedBits;
    }
  }
}

}  // namespace

void upscale_bilinear_ref(const upscale_params_t& params) {
  if (params.in_desc->width == 0) return;  // Rows without bytes, however many.
  for (uint32_t component = 0; component < params.in_layout->components_per_pix; ++component) {
    if (params.in_layout->bitwidth == 8) {
      UpscaleComponent<uint8_t, 8>(params, component);
    } else {
      UpscaleComponent<uint16_t, 10>(params, component);
    }
  }
}

}  // namespace bv::bilinear
