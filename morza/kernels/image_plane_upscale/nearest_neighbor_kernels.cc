#include "morza/kernels/image_plane_upscale/nearest_neighbor_kernels.h"

#include <array>
#include <bit>
#include <cstring>

#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/kernels/image_plane_upscale/nearest_neighbor_kernels.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

// Widens a row of `width` pixels, each of kPlanes units, into one row of each of kPlanes planes.
// The units may lie at any address, and move only as bytes.
template <class Unit, size_t kPlanes, size_t kFactor>
void WidenRow(const uint8_t* in_row, size_t width, uint8_t* const* out_rows) {
  if constexpr (kPlanes == 2) {
    SplitRow<Unit, kFactor>(in_row, width, out_rows[0], out_rows[1]);
  } else {
    uint8_t* out = out_rows[0];
    ForEachVector<Unit>(width, [&](auto d, size_t x) HWY_ATTR {
      const auto units = LoadBytes(d, in_row + x * sizeof(Unit));
      StoreComponents<kFactor>(d, out + kFactor * x * sizeof(Unit),
                               [&](size_t) HWY_ATTR { return units; });
    });
  }
}

template <class Unit, size_t kPlanes>
constexpr std::array kByFactor = {WidenRow<Unit, kPlanes, 1>, WidenRow<Unit, kPlanes, 2>,
                                  WidenRow<Unit, kPlanes, 4>};

// By the logarithms of the output's pixel size and of the factor.
constexpr std::array kSameLayout = {kByFactor<uint8_t, 1>, kByFactor<uint16_t, 1>,
                                    kByFactor<uint32_t, 1>};
constexpr std::array kDeinterleaving = {kByFactor<uint8_t, 2>, kByFactor<uint16_t, 2>};

void UpscaleNearestBand(const upscale_params_t& params, RowRange rows) {
  const image_plane_desc_t& in = *params.in_desc;
  const image_plane_desc_t& out = *params.out_desc;
  const uint32_t factor = out.width / in.width;
  const uint32_t fan_out = params.out_layout->num_planes / params.in_layout->num_planes;
  const auto* kernels = fan_out == 1 ? kSameLayout.data() : kDeinterleaving.data();
  const auto widen = kernels[std::countr_zero(out.bpp.num)][std::countr_zero(factor)];
  const size_t out_bytes = ByteWidth(out);

  for (uint32_t plane = 0; plane < params.in_layout->num_planes; ++plane) {
    for (uint32_t y = rows.begin; y < rows.end; ++y) {
      uint8_t* out_rows[2];
      for (uint32_t k = 0; k < fan_out; ++k) {
        out_rows[k] = Row(params.out_layout->planes[plane + k], out.stride, y * factor);
      }
      widen(Row(params.in_layout->planes[plane], in.stride, y), in.width, out_rows);
      // The row is still in the cache, so copying it costs less than widening it again.
      for (uint32_t k = 0; k < fan_out; ++k) {
        for (uint32_t i = 1; i < factor; ++i) {
          std::memcpy(Row(out_rows[k], out.stride, i), out_rows[k], out_bytes);
        }
      }
    }
  }
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {

HWY_EXPORT(UpscaleNearestBand);

void upscale_nearest_neighbor_bwe_range(const upscale_params_t& params, RowRange rows) {
  if (params.in_desc->width == 0 || rows.begin == rows.end) return;
  HWY_DYNAMIC_DISPATCH(UpscaleNearestBand)(params, rows);
}

}  // namespace bv

#endif  // HWY_ONCE
