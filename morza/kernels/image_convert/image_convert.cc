/*
 * Converts 8-bit YUV planes of full resolution to RGB planes with an integer matrix and bias, and
 * turns floating-point matrices and biases into integers. A conversion takes the default
 * configuration if none is given, checks its arguments, splits the rows over the threads and runs
 * the vector code that suits the processor. That code is compiled once for each target, and sums
 * in 16 or 32 bits as the configuration allows. The scalar reference does the same arithmetic
 * pixel by pixel on the calling thread. The kernels test no arguments themselves, so the checks
 * must come first.
 */
#include "morza/kernels/image_convert/image_convert.h"

#include <algorithm>
#include <cmath>

#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
// Must name this very file, which foreach_target.h includes again for each further target.
#define HWY_TARGET_INCLUDE "morza/kernels/image_convert/image_convert.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

// Functions from here to HWY_AFTER_NAMESPACE are compiled with the target's instructions. Lambdas
// may not inherit that, hence HWY_ATTR on those that use vectors.
HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

using Config = image_convert_yuv444p_to_rgb888p_config_t;

// What the bias takes off the sums of R, G and B.
struct Offsets {
  int32_t r, g, b;
};

// Multiplies the bias through the matrix once, so that the kernel subtracts one constant from each
// sum and not a bias from each sample. The default gives 88 * 128 = 11264 for R, -(22 + 45) * 128
// = -8576 for G and 111 * 128 = 14208 for B.
Offsets OffsetsOf(const Config& config) {
  const auto& m = config.matrix.matrix;
  const auto& [y, u, v] = config.bias.bias;
  return {m[0][0] * y + m[0][2] * v, m[1][0] * y - m[1][1] * u - m[1][2] * v,
          m[2][0] * y + m[2][1] * u};
}

// R and B only add, so they may use all 16 bits. G may wrap on the way if it ends within 15 bits
// and a sign.
bool Fits16Bits(const Config& config) {
  const auto& m = config.matrix.matrix;
  const int32_t g_offset = OffsetsOf(config).g;
  // A 16-bit lane cannot be shifted by 16, a scale that the checks allow, so that one needs 32-bit
  // lanes. The default passes each test: R reaches at most 152 * 255 = 38760, B 175 * 255 = 44625,
  // and G lies between -8509 and 24896 once its offset is off.
  return config.matrix.log_scale < 16 && (m[0][0] + m[0][2]) * UINT8_MAX <= UINT16_MAX &&
         (m[2][0] + m[2][1]) * UINT8_MAX <= UINT16_MAX &&
         m[1][0] * UINT8_MAX - g_offset <= INT16_MAX &&
         -(m[1][1] + m[1][2]) * UINT8_MAX - g_offset >= INT16_MIN;
}

// Sums in lanes of T: uint16_t or int32_t. The records are copies, which no store can alias.
template <class T>
void ConvertRow(const image_yuv444p_t in, const image_rgb888p_t out, const Config config) {
  const auto& m = config.matrix.matrix;
  const Offsets offsets = OffsetsOf(config);
  const int shift = config.matrix.log_scale;

  ForEachVector<T>(in.desc.width, [&](auto d, size_t x) HWY_ATTR {
    const hn::RebindToSigned<decltype(d)> as_signed;
    const auto times = [&](auto samples, int32_t factor)
                           HWY_ATTR { return hn::Mul(samples, hn::Set(d, factor)); };
    const auto scale_signed = [&](auto sum, int32_t offset) HWY_ATTR {
      // The sum may have wrapped in unsigned lanes, and the cast reads the true signed value after
      // the subtraction. With the default, Y = 16 and U = V = 128 give 1024 - 8576, which is 57984
      // in 16 bits; taking off -8576 wraps to 1024, and the shift by 6 gives 16.
      return hn::ShiftRightSame(hn::BitCast(as_signed, hn::Sub(sum, hn::Set(d, offset))), shift);
    };
    const auto scale = [&](auto sum, int32_t offset) HWY_ATTR {
      if constexpr (std::is_signed_v<T>) {
        return scale_signed(sum, offset);
      } else {
        // A sum below the offset saturates to 0, where a negative result would be clipped anyway.
        // The minimum must come before the cast: at a scale of 0 a lane can exceed 32767 and would
        // turn negative.
        const auto scaled = hn::ShiftRightSame(hn::SaturatedSub(sum, hn::Set(d, offset)), shift);
        return hn::BitCast(as_signed, hn::Min(scaled, hn::Set(d, UINT8_MAX)));
      }
    };

    const auto y = LoadWidened(d, in.y + x), u = LoadWidened(d, in.u + x),
               v = LoadWidened(d, in.v + x);
    // The terms left out, U for R and V for B, are those whose matrix entries check_matrix_valid
    // requires to be 0.
    const auto r = hn::Add(times(y, m[0][0]), times(v, m[0][2]));
    const auto g = hn::Sub(times(y, m[1][0]), hn::Add(times(u, m[1][1]), times(v, m[1][2])));
    const auto b = hn::Add(times(y, m[2][0]), times(u, m[2][1]));
    StoreClipped(scale(r, offsets.r), out.r + x);
    StoreClipped(scale_signed(g, offsets.g), out.g + x);
    StoreClipped(scale(b, offsets.b), out.b + x);
  });
}

void convert_bwe_range(const image_yuv444p_t& in, const image_rgb888p_t& out, const Config& config,
                       RowRange rows) {
  // Both give the same bytes where 16 bits suffice, and the narrower lanes fit twice as many
  // pixels in a vector. The choice depends only on the configuration, so one test serves the whole
  // band.
  const auto convert_row = Fits16Bits(config) ? ConvertRow<uint16_t> : ConvertRow<int32_t>;
  for (size_t y = rows.begin; y < rows.end; ++y) {
    const size_t from = y * in.desc.stride, to = y * out.desc.stride;
    convert_row({in.desc, in.y + from, in.u + from, in.v + from},
                {out.desc, out.r + to, out.g + to, out.b + to}, config);
  }
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {
namespace {

HWY_EXPORT(convert_bwe_range);

using Config = image_convert_yuv444p_to_rgb888p_config_t;

constexpr uint32_t kChannels = 3;
// With biases and entries in these ranges, two products add up to at most 2 * 65535 * 255 =
// 33422850 and an offset to 2 * 65535 * 128 = 16776960, so 32-bit lanes do not overflow.
constexpr int32_t kMaxBias = 128;
constexpr int32_t kMaxMatrixEntry = 65535;
constexpr uint32_t kMaxLogScale = 16;

// The matrix is {1, 0, 1.3707; 1, 0.3376, 0.698; 1, 1.7324, 0} at a precision of 6.
constexpr Config kDefaultConfig = {
    .matrix = {{{64, 0, 88}, {64, 22, 45}, {64, 111, 0}}, kChannels, kChannels, /*log_scale=*/6},
    .bias = {{0, 128, 128}, kChannels, /*log_scale=*/0},
};

bool check_plane_desc_valid(const image_plane_desc_t* desc) {
  BV_REQUIRE(desc, false, "%s: Received NULL args\n", __func__);
  BV_REQUIRE(desc->bpp.num == 1, false, "%s: Unsupported bpp, numerator must be 1 but got %lu\n",
             __func__, desc->bpp.num);
  if (!CheckWholePixels(__func__, desc)) return false;
  // Together with aligned plane pointers, this puts the start of every row on a vector boundary.
  BV_REQUIRE(IsMultiple(desc->stride, kVectorBytes), false, "%s: Received unaligned stride %lu\n",
             __func__, desc->stride);
  return true;
}

bool check_in_out_plane_desc_valid(const image_plane_desc_t& in, const image_plane_desc_t& out) {
  BV_REQUIRE(in.width == out.width, false,
             "%s: Received mismatching plane widths in: %lu, out: %lu\n", __func__, in.width,
             out.width);
  BV_REQUIRE(in.height == out.height, false,
             "%s: Received mismatching plane heights in: %lu, out: %lu\n", __func__, in.height,
             out.height);
  return true;
}

bool check_ptr_valid(const uint8_t* plane) {
  BV_REQUIRE(plane, false, "%s: Received NULL ptr\n", __func__);
  BV_REQUIRE(IsAligned(plane, kVectorBytes), false, "%s: Received unaligned ptr %p\n", __func__,
             plane);
  return true;
}

bool check_rgb888p_ptrs_valid(const image_rgb888p_t& image) {
  BV_REQUIRE(check_ptr_valid(image.r), false, "%s: Received invalid R ptr\n", __func__);
  BV_REQUIRE(check_ptr_valid(image.g), false, "%s: Received invalid G ptr\n", __func__);
  BV_REQUIRE(check_ptr_valid(image.b), false, "%s: Received invalid B ptr\n", __func__);
  return true;
}

bool check_yuv444p_ptrs_valid(const image_yuv444p_t& image) {
  BV_REQUIRE(check_ptr_valid(image.y), false, "%s: Received invalid Y ptr\n", __func__);
  BV_REQUIRE(check_ptr_valid(image.u), false, "%s: Received invalid U ptr\n", __func__);
  BV_REQUIRE(check_ptr_valid(image.v), false, "%s: Received invalid V ptr\n", __func__);
  return true;
}

bool check_bias_valid(const image_convert_quant_bias_t& bias) {
  BV_REQUIRE(bias.len == kChannels, false,
             "%s: The bias vector must have length %lu but got %lu instead\n", __func__, kChannels,
             bias.len);
  BV_REQUIRE(bias.log_scale == 0, false,
             "%s: The bias vector must have log_scale %lu but got %lu instead\n", __func__, 0,
             bias.log_scale);
  for (uint32_t i = 0; i < kChannels; ++i) {
    BV_REQUIRE(bias.bias[i] >= 0 && bias.bias[i] <= kMaxBias, false,
               "%s: Invalid bias entry %ld at index %d, entries must be in range %ld-%ld\n",
               __func__, bias.bias[i], i, 0, kMaxBias);
  }
  return true;
}

bool check_matrix_valid(const image_convert_quant_matrix_t& matrix) {
  const auto& m = matrix.matrix;
  BV_REQUIRE(matrix.rows == kChannels && matrix.cols == kChannels, false,
             "%s: The input matrix must have dimension %lux%lu but got %lux%lu instead\n", __func__,
             kChannels, kChannels, matrix.rows, matrix.cols);
  BV_REQUIRE(matrix.log_scale <= kMaxLogScale, false,
             "%s: Matrix log_scale must be in range %lu-%lu, but got %lu instead\n", __func__, 0,
             kMaxLogScale, matrix.log_scale);
  // The vector code does not read these two entries, so other values would make it differ from the
  // reference.
  BV_REQUIRE(m[0][1] == 0 && m[2][2] == 0, false,
             "%s: matrix[0][1] and matrix[2][2] must be 0, but got %ld and %ld instead\n", __func__,
             m[0][1], m[2][2]);
  for (uint32_t row = 0; row < kChannels; ++row) {
    for (uint32_t col = 0; col < kChannels; ++col) {
      BV_REQUIRE(m[row][col] >= 0 && m[row][col] <= kMaxMatrixEntry, false,
                 "%s: Invalid matrix entry %ld at index %dx%d, entries must be in range %ld-%ld\n",
                 __func__, m[row][col], row, col, 0, kMaxMatrixEntry);
    }
  }
  return true;
}

bool check_convert_params(const image_yuv444p_t* in, const image_rgb888p_t* out,
                          const Config& config, const thread_info_t* threads) {
  // The order matters: a null image reaches check_plane_desc_valid as a null descriptor and is
  // refused there, before the later checks read `in` and `out`.
  return check_plane_desc_valid(in ? &in->desc : nullptr) &&
         check_plane_desc_valid(out ? &out->desc : nullptr) &&
         check_in_out_plane_desc_valid(in->desc, out->desc) && check_rgb888p_ptrs_valid(*out) &&
         check_yuv444p_ptrs_valid(*in) && check_bias_valid(config.bias) &&
         check_matrix_valid(config.matrix) && check_thread_info_valid(threads);
}

int convert_bwe_mt(const image_yuv444p_t& in, const image_rgb888p_t& out, const Config& config,
                   const thread_info_t* threads) {
  return ForEachBand(__func__, threads, out.desc.height, [&](RowRange rows) {
    if (out.desc.width == 0) return;
    HWY_DYNAMIC_DISPATCH(convert_bwe_range)(in, out, config, rows);
  });
}

void convert_ref(const image_yuv444p_t& in, const image_rgb888p_t& out, const Config& config) {
  const auto& m = config.matrix.matrix;
  const auto to_byte = [&](int32_t sum) {
    // The shift rounds down, for negative sums too, and the clamp follows it. With the default, Y
    // = 255, U = 128 and V = 255 give R = 64 * 255 + 88 * 127 = 27496, which shifts to 429 and is
    // clamped to 255.
    return std::clamp(sum >> config.matrix.log_scale, 0, UINT8_MAX);
  };
  if (out.desc.width == 0) return;
  for (uint32_t row = 0; row < out.desc.height; ++row) {
    for (uint32_t x = 0; x < out.desc.width; ++x) {
      const int32_t y = Row(in.y, in.desc.stride, row)[x] - config.bias.bias[0];
      const int32_t u = Row(in.u, in.desc.stride, row)[x] - config.bias.bias[1];
      const int32_t v = Row(in.v, in.desc.stride, row)[x] - config.bias.bias[2];
      Row(out.r, out.desc.stride, row)[x] = to_byte(m[0][0] * y + m[0][1] * u + m[0][2] * v);
      Row(out.g, out.desc.stride, row)[x] = to_byte(m[1][0] * y - m[1][1] * u - m[1][2] * v);
      Row(out.b, out.desc.stride, row)[x] = to_byte(m[2][0] * y + m[2][1] * u + m[2][2] * v);
    }
  }
}

bool CheckQuantArgs(const char* caller, const void* in, uint32_t precision, const void* out) {
  BV_REQUIRE(in && out, false, "%s: Received Null Args\n", caller);
  BV_REQUIRE(precision > 0, false, "%s: Precision must be positive, but received %lu\n", caller,
             precision);
  return true;
}

int32_t Quantise(float value, uint32_t precision) {
  // NaN has no integer value; -1 lies outside the ranges that check_matrix_valid and
  // check_bias_valid accept, so a conversion refuses it.
  if (std::isnan(value)) return -1;
  // Multiplies by 2 to the power `precision`: 1.3707 at 6 is about 87.7, which rounds to 88. The
  // exponent is an int, so a larger precision is capped.
  const float scaled = std::ldexp(value, std::min<uint32_t>(precision, INT32_MAX));
  // Clamps in double, which holds both limits exactly where float cannot hold INT32_MAX, so that
  // the conversion to int32_t is defined for infinities and large values too.
  return std::clamp<double>(std::round(scaled), INT32_MIN, INT32_MAX);
}

}  // namespace
}  // namespace bv

int image_convert_get_quant_matrix(const image_convert_matrix_t* in, uint32_t precision,
                                   image_convert_quant_matrix_t* out) {
  if (!bv::CheckQuantArgs(__func__, in, precision, out)) return BV_FAILED;
  BV_REQUIRE(in->rows <= bv::kChannels && in->cols <= bv::kChannels, BV_FAILED,
             "%s: A matrix of %lux%lu does not fit the record\n", __func__, in->rows, in->cols);
  // Entries beyond the given rows and columns keep what `out` held.
  out->cols = in->cols;
  out->rows = in->rows;
  out->log_scale = precision;
  for (uint32_t row = 0; row < in->rows; ++row) {
    for (uint32_t col = 0; col < in->cols; ++col) {
      out->matrix[row][col] = bv::Quantise(in->matrix[row][col], precision);
    }
  }
  return BV_OK;
}

int image_convert_get_quant_bias(const image_convert_bias_t* in, uint32_t precision,
                                 image_convert_quant_bias_t* out) {
  if (!bv::CheckQuantArgs(__func__, in, precision, out)) return BV_FAILED;
  BV_REQUIRE(in->len <= bv::kChannels, BV_FAILED,
             "%s: A bias of length %lu does not fit the record\n", __func__, in->len);
  out->len = in->len;
  out->log_scale = precision;
  for (uint32_t i = 0; i < in->len; ++i) out->bias[i] = bv::Quantise(in->bias[i], precision);
  return BV_OK;
}

// Neither conversion reads its scratch record, so a caller may pass null.
uint32_t image_convert_yuv444p_to_rgb888p_get_scratch_size() { return 0; }

int image_convert_yuv444p_to_rgb888p(const image_yuv444p_t* in, const image_rgb888p_t* out,
                                     const image_convert_yuv444p_to_rgb888p_config_t* config,
                                     const scratch_info_t* /*scratch*/,
                                     const thread_info_t* threads) {
  if (!config) config = &bv::kDefaultConfig;
  if (!bv::check_convert_params(in, out, *config, threads)) return BV_FAILED;
  return bv::convert_bwe_mt(*in, *out, *config, threads);
}

int image_convert_yuv444p_to_rgb888p_ref(const image_yuv444p_t* in, const image_rgb888p_t* out,
                                         const image_convert_yuv444p_to_rgb888p_config_t* config,
                                         const scratch_info_t* /*scratch*/,
                                         const thread_info_t* threads) {
  if (!config) config = &bv::kDefaultConfig;
  if (!bv::check_convert_params(in, out, *config, threads)) return BV_FAILED;
  bv::convert_ref(*in, *out, *config);
  return BV_OK;
}

#endif  // HWY_ONCE
