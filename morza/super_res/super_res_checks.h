// The refusals that every layer of the super-resolution makes in the same way.
#pragma once

#include "morza/runtime/log.h"
#include "morza/super_res/super_res_defs.h"

#define SUPER_RES_REQUIRE_ARGS(present) \
  BV_REQUIRE(present, SUPER_RES_ERR_NULL_ARG, "%s: Received NULL args\n", __func__)

// Of the algorithm and the network stage. `action` is a string literal.
#define SUPER_RES_REQUIRE_STATE(allowed, action, state) \
  BV_REQUIRE(allowed, SUPER_RES_ERR_STATE,              \
             "%s: Attempting to " action " from incorrect state: %d\n", __func__, state)

// Unless `step` succeeds, logs the error under the function's name and returns the step's result.
#define SUPER_RES_TRY(step, format)                                 \
  do {                                                              \
    const int step_rc = (step);                                     \
    BV_REQUIRE(step_rc == SUPER_RES_OK, step_rc, format, __func__); \
  } while (false)

// The same for a message that also tells the result.
#define SUPER_RES_TRY_RET(step, format)                                      \
  do {                                                                       \
    const int step_rc = (step);                                              \
    BV_REQUIRE(step_rc == SUPER_RES_OK, step_rc, format, __func__, step_rc); \
  } while (false)
