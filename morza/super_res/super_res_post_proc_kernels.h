// The vector kernels of the reconstruction. All lines, in the ring too, have the layout of the
// output.
#pragma once

#include <array>
#include <cstdint>

#include "morza/kernels/image_plane_d2s/d2s_checks.h"
#include "morza/super_res/super_res_post_proc_args.h"
#include "morza/super_res/super_res_post_proc_line_view.h"

struct post_proc_kernel_params_t {
  uint32_t out_width;
  uint32_t out_stride;
  uint32_t bilinear_stride;
  bv::post_proc::FixedPoint fixed;
};

namespace bv::post_proc {

// Where the r lines of one network row go.
using Lines = std::array<uint8_t*, depth_to_space::kMaxInterleavedFactor>;

struct Kernels {
  // Turns one row of one-byte network elements and its r bilinear rows into unsmoothed lines.
  void (*row)(const uint8_t* nn, const uint8_t* bilinear, const post_proc_kernel_params_t& params,
              Lines lines);

  // Smooths `count` lines, at most r, from the ring's current one on. It also reads the line above
  // them, and for r = 3 the one below. Null for r = 1.
  void (*box)(const line_view_t& ring, int32_t count, const post_proc_kernel_params_t& params,
              uint8_t* out);
};

// The best kernels that the processor can run, for 8 or 10 bits and a factor from 1 to 3.
Kernels ChooseKernels(uint32_t bitwidth, uint32_t r);

}  // namespace bv::post_proc
