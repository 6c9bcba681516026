// The controls of the quality assessment's three stages.
//
// A descriptor gives the lengths of a stage's array controls. A stage copies the arrays that it is
// given. Those that it hands out stay its own, and are valid until other arrays are set.
#pragma once

#include <cstdint>

// Both bounds are inclusive.
template <class T>
struct vqa_range_t {
  T min;
  T max;

  // False for a NaN.
  constexpr bool Contains(T value) const { return min <= value && value <= max; }
};

// Preprocessing.

// A rectangle of luma pixels. Its bottom-right corner is exclusive.
struct roi_params_t {
  uint32_t tl_x, tl_y;
  uint32_t br_x, br_y;
};

struct vqa_algo_preproc_filter_ctrls_t {
  const int8_t* kernel;  // 3 × 3 in row order. The sum is 0 or a power of two.
  uint32_t kernel_len;
};

struct vqa_algo_preproc_patch_ctrls_t {
  uint32_t width;
  uint32_t height;
  uint32_t search_stride;    // The columns from one candidate to the next, a multiple of 4.
  uint32_t search_scanline;  // The rows, likewise.
  uint32_t n_top_patches;
};

struct vqa_algo_preproc_ctrls_t {
  vqa_algo_preproc_filter_ctrls_t filter;
  vqa_algo_preproc_patch_ctrls_t patch;
  roi_params_t roi;
  uint32_t roi_enable;  // Not 0: `roi` covers exactly one patch, and takes the place of the search.
};

struct vqa_algo_preproc_ctrls_desc_t {
  uint32_t kernel_len;
};

struct vqa_algo_preproc_ctrls_limits_t {
  struct {
    vqa_range_t<int8_t> kernel;
    vqa_range_t<uint32_t> kernel_len;
  } filter;
  struct {
    vqa_range_t<uint32_t> width, height, search_stride, search_scanline, n_top_patches;
  } patch;
  struct {
    vqa_range_t<uint32_t> tl_x, tl_y, br_x, br_y;
  } roi;
};

// The network has no settings. Each of its records is one word that holds its place.

constexpr uint32_t VQA_ALGO_NN_CTRLS_PLACEHOLDER = 0xDEADBEEF;

struct vqa_algo_nn_ctrls_t {
  uint32_t placeholder;
};

struct vqa_algo_nn_ctrls_desc_t {
  uint32_t placeholder;
};

struct vqa_algo_nn_ctrls_limits_t {
  uint32_t placeholder;
};

// Postprocessing.

enum vqa_interp_type_t : uint8_t {
  VQA_INTERP_TYPE_LINEAR = 0,
  VQA_INTERP_TYPE_NONE = 1,  // The score is not adjusted.
};

struct vqa_algo_postproc_filter_ctrls_t {
  alignas(8) double ewma_alpha;   // The weight of the previous smoothed value.
  uint32_t n_consecutive_frames;  // The frames that one window averages.
};

struct vqa_algo_postproc_adjustment_ctrls_t {
  const double* table_x_values;  // Patch norms, ascending.
  uint32_t table_x_len;
  const double* table_y_values;  // The dB that each of them adds to the score.
  uint32_t table_y_len;
  vqa_interp_type_t interp_type;
  alignas(8) double unnormalize_min;  // The dB that a network output of 0 stands for,
  double unnormalize_max;             // and one of 1.
};

struct vqa_algo_postproc_ctrls_t {
  vqa_algo_postproc_filter_ctrls_t temporal_filter;
  vqa_algo_postproc_adjustment_ctrls_t psnr_adjustment;
};

struct vqa_algo_postproc_ctrls_desc_t {
  uint32_t table_x_len;
  uint32_t table_y_len;
};

struct vqa_algo_postproc_ctrls_limits_t {
  struct {
    alignas(8) vqa_range_t<double> ewma_alpha;
    vqa_range_t<uint32_t> n_consecutive_frames;
  } temporal_filter;
  struct {
    vqa_range_t<double> table_x_values;
    vqa_range_t<uint32_t> table_x_len;
    vqa_range_t<double> table_y_values;
    vqa_range_t<uint32_t> table_y_len;
    vqa_range_t<uint32_t> interp_type;
    vqa_range_t<double> unnormalize_min, unnormalize_max;
  } psnr_adjustment;
};

// All three.

struct vqa_algo_ctrls_t {
  vqa_algo_preproc_ctrls_t preproc;
  vqa_algo_nn_ctrls_t nn;
  vqa_algo_postproc_ctrls_t postproc;
};

struct vqa_algo_ctrls_desc_t {
  vqa_algo_preproc_ctrls_desc_t preproc;
  vqa_algo_nn_ctrls_desc_t nn;
  vqa_algo_postproc_ctrls_desc_t postproc;
};

struct vqa_algo_ctrls_limits_t {
  vqa_algo_preproc_ctrls_limits_t preproc;
  vqa_algo_nn_ctrls_limits_t nn;
  vqa_algo_postproc_ctrls_limits_t postproc;
};
