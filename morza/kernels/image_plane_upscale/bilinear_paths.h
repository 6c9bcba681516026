// What the entry points of the bilinear upscale share with its vector path and its scalar twin.
#pragma once

#include <cstdint>
#include <optional>

#include "morza/kernels/image_plane_upscale/upscale_params.h"

namespace bv::bilinear {

struct Factor {
  uint32_t num;
  uint32_t den;
  bool operator==(const Factor&) const = default;

  // Rounds down.
  constexpr uint64_t Scale(uint64_t size) const { return Bytes(size, {num, den}); }
};

inline constexpr Factor bilinear_scale_factors[] = {{2, 1}, {3, 1}, {3, 2}};

// The first factor that takes `in` to `out` without a remainder.
constexpr std::optional<Factor> ExactFactor(uint64_t in, uint64_t out) {
  for (const Factor factor : bilinear_scale_factors) {
    if (in * factor.num == out * factor.den) return factor;
  }
  return std::nullopt;
}

// The factor of a checked record. Only where its width is 0 can the heights have another.
inline Factor FactorOf(const upscale_params_t& params) {
  return *ExactFactor(params.in_desc->width, params.out_desc->width);
}

// A line buffer has 16 bits for each sample of one output row, padded to whole vectors.
constexpr uint64_t LineBufferBytes(uint32_t in_width, Factor factor, uint32_t components) {
  return components * factor.Scale(RoundUp(in_width, kVectorBytes) * sizeof(uint16_t));
}

// What one thread needs: den + 1 line buffers, and room to align the first.
constexpr uint64_t BandScratchBytes(uint32_t in_width, Factor factor, uint32_t components) {
  return (factor.den + 1) * LineBufferBytes(in_width, factor, components) + kVectorBytes;
}

inline uint64_t BandScratchBytes(const upscale_params_t& params) {
  return BandScratchBytes(params.in_desc->width, FactorOf(params),
                          params.in_layout->components_per_pix);
}

// The vector path for a checked record. `second` is null, or a checked record that differs from
// `first` only in its output.
int upscale_bilinear_bwe(const upscale_params_t& first, const upscale_params_t* second);

// The scalar twin for a checked record, on the calling thread.
void upscale_bilinear_ref(const upscale_params_t& params);

}  // namespace bv::bilinear
