// The vector kernels of the reconstruction. The ring between them holds finished, unsmoothed
// samples: bytes, or 10-bit values in the lower bits of 16.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morza/super_res/super_res_post_proc_args.h"
#include "morza/super_res/super_res_post_proc_line_view.h"

struct post_proc_kernel_params_t {
  size_t out_width;
  ptrdiff_t out_stride;
  ptrdiff_t bilinear_stride;
  post_proc::FixedPoint fixed;
};

namespace post_proc {

// Turns one row of one-byte network elements and its r bilinear rows into the r lines of the ring
// that start at the current one.
using RowKernel = void (*)(const uint8_t* nn, const uint8_t* bilinear,
                           const post_proc_kernel_params_t& params, const line_view_t& ring);

// Writes `count` lines, at most r, from the current one on. Smoothing also reads the line above
// them, and for r = 3 the one below.
using OutputKernel = void (*)(const line_view_t& ring, int32_t count,
                              const post_proc_kernel_params_t& params, uint8_t* out);

struct Kernels {
  RowKernel row;
  OutputKernel output;
};

// The best kernels that the processor can run, for valid parameters and a factor from 1 to 3.
Kernels ChooseKernels(const super_res_post_proc_params_t& params, uint32_t r);

}  // namespace post_proc
