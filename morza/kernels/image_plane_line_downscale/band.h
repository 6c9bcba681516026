// The filters of the line downscale, and the two ways to run them over a band of rows.
#pragma once

#include <cstdint>

#include "morza/kernels/image_plane_line_downscale/image_plane_line_downscale.h"

// A call whose parameters have passed the checks.
struct line_downscale_ctx_t {
  const image_plane_line_downscale_params_t* params;
  uint32_t components_per_pix;
  uint8_t h_id;  // Indices into kFilters.
  uint8_t v_id;
  bool use_ref;
};

namespace bv::line_downscale {

constexpr uint32_t kMaxComponents = 2;
constexpr uint32_t kMaxTaps = 16;

// Output position j is the rounded, weighted mean of `taps` input positions, which are centred on
// the `factor` positions from j × factor.
struct Filter {
  uint32_t factor;
  uint32_t taps;
  uint32_t shift;  // The weights add up to 1 << shift.
  uint8_t weights[kMaxTaps];

  // Where the window of `j` starts: before the plane for the first output.
  constexpr int64_t WindowStart(int64_t j) const { return j * factor - (taps - factor) / 2; }
  constexpr uint32_t OutputSize(uint32_t input) const { return DivideRoundingUp(input, factor); }
};

inline constexpr Filter kFilters[] = {
    {1, 1, 0, {1}},
    {2, 4, 3, {1, 3, 3, 1}},
    {4, 10, 6, {1, 3, 6, 10, 12, 12, 10, 6, 3, 1}},
    {8, 16, 9, {1, 3, 9, 19, 33, 51, 65, 75, 75, 65, 51, 33, 19, 9, 3, 1}},
};

// Both write the output rows `rows` of a plane that is not empty, and own one thread's `scratch`.
// The vector band keeps a line for each vertical tap and component there, from a 128-byte boundary.
void VectorBand(const line_downscale_ctx_t& ctx, uint8_t* scratch, RowRange rows);
// The scalar band keeps one component of the whole plane there, filtered horizontally.
void ReferenceBand(const line_downscale_ctx_t& ctx, uint8_t* scratch, RowRange rows);

}  // namespace bv::line_downscale
