// What every layer of the quality assessment is opened with, and what a frame yields.
#pragma once

#include <cstdint>

#include "morza/image/format.h"

struct vqa_open_params_t {
  image_fmt_t fmt;
  uint32_t width;
  uint32_t height;
};

struct vqa_algo_postproc_output_t {
  float score;  // The predicted PSNR in dB.
};
