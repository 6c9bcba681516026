// The scalar twin of the reconstruction: three plain passes over the output plane, in place.

#include <algorithm>
#include <cstring>

#include "morza/kernels/image_plane_d2s/d2s_checks.h"
#include "morza/runtime/memory.h"
#include "morza/super_res/super_res_post_proc_args.h"
#include "morza/super_res/super_res_post_proc_line_view.h"

namespace {

// Copied bytewise, since an odd stride leaves 16-bit samples unaligned.
template <class T>
int32_t Get(const uint8_t* row, size_t x) {
  T sample;
  std::memcpy(&sample, row + x * sizeof(T), sizeof(T));
  return sample;
}

template <class T>
void Put(uint8_t* row, size_t x, int32_t value) {
  const T sample = value;
  std::memcpy(row + x * sizeof(T), &sample, sizeof(T));
}

// How far the value lies above bit 0 in a sample of type T.
template <class T>
constexpr int kLayoutShift = sizeof(T) == 1 ? 0 : bv::post_proc::kTenBitShift;

int32_t ClampToCodes(int32_t value, uint32_t bitwidth) {
  return std::clamp(value, 0, (1 << bitwidth) - 1);
}

// Leaves each output sample holding its raw network element.
template <class Element, class T>
void DepthToSpacePass(const post_proc_args_t& args, uint32_t r) {
  for (uint32_t y = 0; y < args.out_desc->height; ++y) {
    const uint8_t* nn = bv::Row(args.nn, args.nn_desc->stride, y / r);
    uint8_t* out = bv::Row(args.out, args.out_desc->stride, y);
    for (uint32_t x = 0; x < args.out_desc->width; ++x) {
      Put<T>(out, x, Get<Element>(nn, x / r * r * r + y % r * r + x % r));
    }
  }
}

// With smoothing to follow, 10-bit values stay in the lower bits.
template <class T>
void residual_pass_ref(const post_proc_args_t& args) {
  const bv::post_proc::FixedPoint fixed(*args.params);
  const uint32_t bitwidth = args.params->bitwidth;
  const int shift = bv::post_proc::kResidualBits - bitwidth;
  const int out_shift = args.params->smoothing ? 0 : kLayoutShift<T>;
  for (uint32_t y = 0; y < args.out_desc->height; ++y) {
    const uint8_t* bilinear = bv::Row(args.bilinear, args.bilinear_desc->stride, y);
    uint8_t* out = bv::Row(args.out, args.out_desc->stride, y);
    for (uint32_t x = 0; x < args.out_desc->width; ++x) {
      // The product has 32 bits, and can wrap for two-byte elements.
      const auto product = static_cast<int32_t>(int64_t{fixed.gain_q8} * fixed.scale_q16 *
                                                (Get<T>(out, x) + fixed.offset));
      const int32_t residual = std::clamp(product, fixed.clip_lo_q24, fixed.clip_hi_q24);
      const int32_t base = Get<T>(bilinear, x) >> kLayoutShift<T>;
      Put<T>(out, x, ClampToCodes((residual + (base << shift)) >> shift, bitwidth) << out_shift);
    }
  }
}

// The mean of the r × r box that starts r / 2 above and left of (x, y). The picture's edges repeat.
template <class T>
int32_t BoxMean(const post_proc_args_t& args, int32_t r, int32_t x, int32_t y) {
  const image_plane_desc_t& desc = *args.out_desc;
  int32_t sum = 0;
  for (int32_t dy = 0; dy < r; ++dy) {
    const uint8_t* row =
        bv::Row(args.out, desc.stride, std::clamp<int32_t>(y - r / 2 + dy, 0, desc.height - 1));
    for (int32_t dx = 0; dx < r; ++dx) {
      sum += Get<T>(row, std::clamp<int32_t>(x - r / 2 + dx, 0, desc.width - 1));
    }
  }
  // A multiply by 114/1024 stands for a division by 9.
  return r == 3 ? (sum * 114) >> 10 : sum / (r * r);
}

// A smoothed row waits in the ring until no later box reads the row that it replaces.
template <class T>
int box_pass_ref(const post_proc_args_t& args, uint32_t r) {
  const image_plane_desc_t& desc = *args.out_desc;
  const uint32_t delay = r / 2;
  line_view_t ring(bv::ByteWidth(desc), delay + 1, nullptr, 0);
  if (!ring.buffer) return BV_FAILED;
  if (desc.height == 0) return BV_OK;
  ring.max = desc.height - 1;

  const auto write_back = [&](uint32_t y) {
    std::memcpy(bv::Row(args.out, desc.stride, y), ring.Line(y), bv::ByteWidth(desc));
  };
  for (uint32_t y = 0; y < desc.height; ++y) {
    uint8_t* line = ring.Line(y);
    for (uint32_t x = 0; x < desc.width; ++x) {
      const int32_t mean = ClampToCodes(BoxMean<T>(args, r, x, y), args.params->bitwidth);
      Put<T>(line, x, mean << kLayoutShift<T>);
    }
    if (y >= delay) write_back(y - delay);
  }
  if (delay > 0) write_back(desc.height - 1);
  return BV_OK;
}

template <class Element, class T>
int Reconstruct(const post_proc_args_t& args, uint32_t r) {
  DepthToSpacePass<Element, T>(args, r);
  residual_pass_ref<T>(args);
  return args.params->smoothing ? box_pass_ref<T>(args, r) : BV_OK;
}

}  // namespace

int super_res_post_proc_ref(const image_plane_desc_t* nn_desc, const void* nn,
                            const image_plane_desc_t* bilinear_desc, const void* bilinear,
                            const image_plane_desc_t* out_desc, void* out,
                            const super_res_post_proc_params_t* params,
                            const scratch_info_t* scratch, const thread_info_t* thread) {
  const post_proc_args_t args = {nn_desc, nn,     bilinear_desc, bilinear, out_desc,
                                 out,     params, scratch,       thread};
  if (!check_valid_args(&args)) return BV_FAILED;
  const uint32_t r = bv::depth_to_space::InterleavedFactor(*nn_desc, *out_desc);
  if (r == 0) return BV_OK;  // The network plane has no width.
  if (params->bitwidth == 8) return Reconstruct<uint8_t, uint8_t>(args, r);
  return nn_desc->bpp.num == 1 ? Reconstruct<uint8_t, uint16_t>(args, r)
                               : Reconstruct<uint16_t, uint16_t>(args, r);
}
