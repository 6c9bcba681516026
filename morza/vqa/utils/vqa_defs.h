// The results and the argument check of every layer of the quality assessment.
#pragma once

#include "morza/runtime/log.h"
#include "morza/runtime/status.h"

constexpr int VQA_OK = BV_OK;
constexpr int VQA_FAILED = BV_FAILED;
constexpr int VQA_ERR_NULL_ARG = 2;
constexpr int VQA_ERR_NO_MEMORY = 3;  // Also an input frame that cannot be mapped.
constexpr int VQA_ERR_RESOURCE = 4;   // The worker group or the network library.
constexpr int VQA_ERR_CTRL_RANGE = 5;
constexpr int VQA_ERR_UNSUPPORTED_FMT = 6;
constexpr int VQA_ERR_INVALID_CONFIG = 7;  // No compliant resolution, or an invalid network.
constexpr int VQA_ERR_RES_MISMATCH = 8;
constexpr int VQA_ERR_FMT_MISMATCH = 9;  // Of a frame, a tensor or its quantisation.
constexpr int VQA_ERR_TENSOR = 10;       // The network's input is missing or too small.
constexpr int VQA_ERR_SCRATCH = 11;      // Too small, or not mapped.
constexpr int VQA_ERR_STATE = 12;
constexpr int VQA_ERR_INVALID_PARAM = 13;  // The kernel's sum or the region of interest.

// Gives VQA_OK when no argument is null, and otherwise VQA_FAILED after one message.
template <class... Pointees>
int CheckArgNotNull(const Pointees*... args) {
  BV_REQUIRE((... && (args != nullptr)), VQA_FAILED, "%s: Received NULL arg %s\n", __func__, "arg");
  return VQA_OK;
}
