// Converts planar 8-bit YUV 4:4:4 to planar RGB with a fixed-point colour matrix.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"

// The three planes share `desc`. Their addresses and stride are multiples of 128.
struct image_yuv444p_t {
  image_plane_desc_t desc;
  const uint8_t *y, *u, *v;
};

struct image_rgb888p_t {
  image_plane_desc_t desc;
  uint8_t *r, *g, *b;
};

struct image_convert_matrix_t {
  float matrix[3][3];
  uint32_t cols;
  uint32_t rows;
};

struct image_convert_bias_t {
  float bias[3];
  uint32_t len;
};

// In these two, an entry stands for itself ÷ 2^log_scale.
struct image_convert_quant_matrix_t {
  int32_t matrix[3][3];
  uint32_t cols;
  uint32_t rows;
  uint32_t log_scale;
};

struct image_convert_quant_bias_t {
  int32_t bias[3];
  uint32_t len;
  uint32_t log_scale;
};

// With m the matrix, and the bias taken off Y, U and V:
//
//   R = m[0][0] × Y               + m[0][2] × V
//   G = m[1][0] × Y − m[1][1] × U − m[1][2] × V
//   B = m[2][0] × Y + m[2][1] × U
//
// Each is shifted right by the matrix's log_scale, without rounding, and clipped to a byte.
struct image_convert_yuv444p_to_rgb888p_config_t {
  // 3 × 3 entries from 0 to 65535, of which the two unused ones are 0; log_scale at most 16.
  image_convert_quant_matrix_t matrix;
  // 3 entries from 0 to 128; log_scale 0.
  image_convert_quant_bias_t bias;
};
static_assert(sizeof(image_convert_yuv444p_to_rgb888p_config_t) == 68);

extern "C" {

// Each scales the entries by 2^precision, rounds halves away from zero and saturates; a NaN gives
// -1. They refuse a precision of 0 and a dimension above 3.
MORZA_API int image_convert_get_quant_matrix(const image_convert_matrix_t* in, uint32_t precision,
                                             image_convert_quant_matrix_t* out);
MORZA_API int image_convert_get_quant_bias(const image_convert_bias_t* in, uint32_t precision,
                                           image_convert_quant_bias_t* out);

// Always 0.
MORZA_API uint32_t image_convert_yuv444p_to_rgb888p_get_scratch_size();

// A null `config` stands for the matrix {64, 0, 88; 64, 22, 45; 64, 111, 0} ÷ 64 and the bias
// {0, 128, 128}. `scratch` is not read, and `threads` may be null. No output overlaps an input.
MORZA_API int image_convert_yuv444p_to_rgb888p(
    const image_yuv444p_t* in, const image_rgb888p_t* out,
    const image_convert_yuv444p_to_rgb888p_config_t* config, const scratch_info_t* scratch,
    const thread_info_t* threads);

// The scalar twin. It checks `threads`, but runs on the calling thread.
MORZA_API int image_convert_yuv444p_to_rgb888p_ref(
    const image_yuv444p_t* in, const image_rgb888p_t* out,
    const image_convert_yuv444p_to_rgb888p_config_t* config, const scratch_info_t* scratch,
    const thread_info_t* threads);

}  // extern "C"
