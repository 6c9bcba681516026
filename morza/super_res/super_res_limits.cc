#include "morza/super_res/super_res_limits.h"

void super_res_limits_nullify(super_res_limits_t* limits) {
  if (limits) *limits = bv::kNullLimits;
}

void super_res_limits_universify(super_res_limits_t* limits) {
  if (limits) *limits = bv::kUniversalLimits;
}

void super_res_get_limits_from_image_limits(ImageLimits limits, super_res_limits_t* out) {
  *out = bv::ToFrameLimits(limits);
  out->height_alignment = bv::Lcm(limits.height_alignment, limits.scanline_alignment);
}

void super_res_limits_get_intersection(const super_res_limits_t* a, const super_res_limits_t* b,
                                       super_res_limits_t* out) {
  if (out) *out = a && b ? bv::Intersection(*a, *b) : bv::kNullLimits;
}

void super_res_limits_log(const super_res_limits_t* limits, const char* name) {
  bv::LogLimits(limits, name);
}

bool super_res_limits_query_width_compliant(const super_res_limits_t* limits, uint32_t width) {
  return limits && limits->AdmitsWidth(width);
}

bool super_res_limits_query_height_compliant(const super_res_limits_t* limits, uint32_t height) {
  return limits && limits->AdmitsHeight(height);
}

bool super_res_limits_query_res_compliant(const super_res_limits_t* limits, uint32_t width,
                                          uint32_t height) {
  return limits && limits->AdmitsSize(width, height);
}

bool super_res_limits_query_stride_compliant(const super_res_limits_t* limits, uint32_t stride) {
  return limits && limits->AdmitsStride(stride);
}

bool super_res_limits_query_addr_compliant(const super_res_limits_t* limits, const void* address) {
  return limits && limits->AdmitsAddress(address);
}

bool super_res_limits_query_image_fmt_desc_compliant(const super_res_limits_t* limits,
                                                     const image_fmt_desc_t* desc) {
  return limits && desc && limits->Admits(*desc);
}

bool super_res_limits_query_image_compliant(const super_res_limits_t* limits,
                                            const image_t* image) {
  return limits && image && limits->Admits(*image);
}

uint32_t super_res_limits_get_upper_compliant_width(const super_res_limits_t* limits,
                                                    uint32_t width) {
  return limits->UpperWidth(width);
}

uint32_t super_res_limits_get_upper_compliant_height(const super_res_limits_t* limits,
                                                     uint32_t height) {
  return limits->UpperHeight(height);
}

uint32_t super_res_limits_get_upper_compliant_stride(const super_res_limits_t* limits,
                                                     uint32_t stride) {
  return limits->UpperStride(stride);
}

int scratch_mgr_init(scratch_mgr_t* mgr, void* base, uint32_t size) {
  return mgr && mgr->Init(base, size) ? SUPER_RES_OK : SUPER_RES_FAILED;
}

void* scratch_mgr_alloc(scratch_mgr_t* mgr, uint32_t size, uint32_t align) {
  return mgr ? mgr->Alloc(size, align) : nullptr;
}

void scratch_mgr_destroy() {}

uint32_t get_out_dim(uint32_t in_dim, const scale_factor_t* factor) {
  return (in_dim * factor->num / factor->denom + 1) & ~1u;
}

int get_scale_factor(uint32_t out_width, uint32_t out_height, uint32_t in_width, uint32_t in_height,
                     scale_factor_t* out) {
  static constexpr scale_factor_t kFactors[] = {{1, 1}, {2, 1}, {3, 1}, {3, 2}};
  for (const scale_factor_t& factor : kFactors) {
    if (get_out_dim(in_width, &factor) == out_width &&
        get_out_dim(in_height, &factor) == out_height) {
      *out = factor;
      return SUPER_RES_OK;
    }
  }
  return SUPER_RES_FAILED;
}

uint32_t get_bitwidth_from_image_fmt(image_fmt_t fmt) {
  if (fmt >= IMAGE_FMT_NV12 && fmt <= IMAGE_FMT_NV21_VU) return 8;
  return fmt >= IMAGE_FMT_P010 && fmt <= IMAGE_FMT_P010_UV ? 10 : 0;
}

uint32_t get_bytes_per_comp_from_image_fmt(image_fmt_t fmt) {
  return bv::DivideRoundingUp(get_bitwidth_from_image_fmt(fmt), 8);
}
