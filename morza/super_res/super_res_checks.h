// The refusals that every layer of the super-resolution makes in the same way.
#pragma once

#include "morza/engine/try.h"
#include "morza/runtime/log.h"
#include "morza/super_res/super_res_defs.h"

#define SUPER_RES_REQUIRE_ARGS(present) \
  BV_REQUIRE(present, SUPER_RES_ERR_NULL_ARG, "%s: Received NULL args\n", __func__)

// Of the algorithm and the network stage. `action` is a string literal.
#define SUPER_RES_REQUIRE_STATE(allowed, action, state) \
  BV_REQUIRE(allowed, SUPER_RES_ERR_STATE,              \
             "%s: Attempting to " action " from incorrect state: %d\n", __func__, state)
