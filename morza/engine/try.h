// How the engines end a function at a step that fails. Each `format` starts with a "%s" for the
// function's name.
#pragma once

#include "morza/runtime/log.h"
#include "morza/runtime/status.h"

// Unless `step` gives BV_OK, logs the error and returns the step's result.
#define BV_TRY(step, format)                                 \
  do {                                                       \
    const int step_rc = (step);                              \
    BV_REQUIRE(step_rc == BV_OK, step_rc, format, __func__); \
  } while (false)

// The same for a message that also tells the result.
#define BV_TRY_RET(step, format) BV_TRY_AS(step, step_rc, format)

// Tells the step's result too, but returns `result` in its place.
#define BV_TRY_AS(step, result, format)                              \
  do {                                                               \
    const int step_rc = (step);                                      \
    BV_REQUIRE(step_rc == BV_OK, result, format, __func__, step_rc); \
  } while (false)
