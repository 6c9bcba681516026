#include "morza/vqa/utils/vqa_limits.h"

#include "morza/vqa/utils/vqa_defs.h"

void vqa_limits_nullify(vqa_limits_t* limits) {
  if (limits) *limits = bv::kNullLimits;
}

void vqa_limits_universify(vqa_limits_t* limits) {
  if (limits) *limits = bv::kUniversalLimits;
}

void vqa_limits_get_intersection(const vqa_limits_t* a, const vqa_limits_t* b, vqa_limits_t* out) {
  if (out) *out = a && b ? bv::Intersection(*a, *b) : bv::kNullLimits;
}

void vqa_limits_log(const vqa_limits_t* limits, const char* name) { bv::LogLimits(limits, name); }

bool vqa_limits_query_width_compliant(const vqa_limits_t* limits, uint32_t width) {
  return limits && limits->AdmitsWidth(width);
}

bool vqa_limits_query_height_compliant(const vqa_limits_t* limits, uint32_t height) {
  return limits && limits->AdmitsHeight(height);
}

bool vqa_limits_query_res_compliant(const vqa_limits_t* limits, uint32_t width, uint32_t height) {
  return limits && limits->AdmitsSize(width, height);
}

bool vqa_limits_query_stride_compliant(const vqa_limits_t* limits, uint32_t stride) {
  return limits && limits->AdmitsStride(stride);
}

bool vqa_limits_query_addr_compliant(const vqa_limits_t* limits, const void* address) {
  return limits && limits->AdmitsAddress(address);
}

uint32_t vqa_limits_get_upper_compliant_width(const vqa_limits_t* limits, uint32_t width) {
  return limits->UpperWidth(width);
}

uint32_t vqa_limits_get_upper_compliant_height(const vqa_limits_t* limits, uint32_t height) {
  return limits->UpperHeight(height);
}

uint32_t vqa_limits_get_upper_compliant_stride(const vqa_limits_t* limits, uint32_t stride) {
  return limits->UpperStride(stride);
}

int vqa_scratch_mgr_init(vqa_scratch_mgr_t* mgr, void* base, uint32_t size) {
  return mgr && mgr->Init(base, size) ? VQA_OK : VQA_ERR_NULL_ARG;
}

void* vqa_scratch_mgr_alloc(vqa_scratch_mgr_t* mgr, uint32_t size, uint32_t align) {
  return mgr ? mgr->Alloc(size, align) : nullptr;
}

void vqa_scratch_mgr_destroy(vqa_scratch_mgr_t* /*mgr*/) {}
