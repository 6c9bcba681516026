// The limits record, the scratch manager and the scale factors of the super-resolution.
#pragma once

#include <cstdint>
#include <optional>

#include "morza/engine/limits.h"
#include "morza/engine/scratch.h"
#include "morza/super_res/super_res_defs.h"

using super_res_limits_t = bv::FrameLimits;
using scratch_mgr_t = bv::ScratchManager;

struct scale_factor_t {
  uint32_t num;
  uint32_t denom;
  bool operator==(const scale_factor_t&) const = default;
};

extern "C" {

// Write bv::kNullLimits or bv::kUniversalLimits, unless `limits` is null.
MORZA_API void super_res_limits_nullify(super_res_limits_t* limits);
MORZA_API void super_res_limits_universify(super_res_limits_t* limits);

// The height alignment takes in that of the scanlines.
MORZA_API void super_res_get_limits_from_image_limits(ImageLimits limits, super_res_limits_t* out);

// `out` may be null, or one of the two. A missing operand gives the record that admits nothing.
MORZA_API void super_res_limits_get_intersection(const super_res_limits_t* a,
                                                 const super_res_limits_t* b,
                                                 super_res_limits_t* out);

// Prints the record, unless it is null, as a trace under `name`.
MORZA_API void super_res_limits_log(const super_res_limits_t* limits, const char* name);

// Whether the record admits the value. A null record admits none.
MORZA_API bool super_res_limits_query_width_compliant(const super_res_limits_t* limits,
                                                      uint32_t width);
MORZA_API bool super_res_limits_query_height_compliant(const super_res_limits_t* limits,
                                                       uint32_t height);
MORZA_API bool super_res_limits_query_res_compliant(const super_res_limits_t* limits,
                                                    uint32_t width, uint32_t height);
MORZA_API bool super_res_limits_query_stride_compliant(const super_res_limits_t* limits,
                                                       uint32_t stride);
MORZA_API bool super_res_limits_query_addr_compliant(const super_res_limits_t* limits,
                                                     const void* address);
// The size and every stride; for an image also the address of its first plane. False for null.
MORZA_API bool super_res_limits_query_image_fmt_desc_compliant(const super_res_limits_t* limits,
                                                               const image_fmt_desc_t* desc);
MORZA_API bool super_res_limits_query_image_compliant(const super_res_limits_t* limits,
                                                      const image_t* image);

// Round up to the minimum and the alignment, whatever the maximum. `limits` may not be null.
MORZA_API uint32_t super_res_limits_get_upper_compliant_width(const super_res_limits_t* limits,
                                                              uint32_t width);
MORZA_API uint32_t super_res_limits_get_upper_compliant_height(const super_res_limits_t* limits,
                                                               uint32_t height);
MORZA_API uint32_t super_res_limits_get_upper_compliant_stride(const super_res_limits_t* limits,
                                                               uint32_t stride);

// Fails for a null manager, and for a null `base` with a size.
MORZA_API int scratch_mgr_init(scratch_mgr_t* mgr, void* base, uint32_t size);
// `align` is a power of two. Returns null, with nothing changed, when the block cannot be had.
MORZA_API void* scratch_mgr_alloc(scratch_mgr_t* mgr, uint32_t size, uint32_t align);
// Does nothing.
MORZA_API void scratch_mgr_destroy();

// The scaled size, rounded down to a whole number and then up to an even one.
MORZA_API uint32_t get_out_dim(uint32_t in_dim, const scale_factor_t* factor);
// Finds the first of 1, 2, 3 and 3/2 by which get_out_dim takes the input size to the output size.
// A failure leaves `out` untouched.
MORZA_API int get_scale_factor(uint32_t out_width, uint32_t out_height, uint32_t in_width,
                               uint32_t in_height, scale_factor_t* out);

// Of a sample of linear NV12, NV21 or P010, or of one of their planes. 0 for any other format.
MORZA_API uint32_t get_bitwidth_from_image_fmt(image_fmt_t fmt);
MORZA_API uint32_t get_bytes_per_comp_from_image_fmt(image_fmt_t fmt);

}  // extern "C"

namespace bv::super_res {

// The factor by which get_scale_factor takes `in` to `out`, if there is one.
inline std::optional<scale_factor_t> FactorOf(const super_res_image_params_t& in,
                                              const super_res_image_params_t& out) {
  scale_factor_t factor;
  if (get_scale_factor(out.width, out.height, in.width, in.height, &factor) != SUPER_RES_OK) {
    return std::nullopt;
  }
  return factor;
}

// An input size that is a multiple of this scales to a whole, even size.
constexpr uint32_t InputAlignment(scale_factor_t factor) {
  return factor.denom << (factor.num & 1);
}

}  // namespace bv::super_res
