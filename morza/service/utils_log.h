// The log of the common helpers: each message has its own level, and takes the plain route.
#pragma once

#include "morza/runtime/log.h"

// The log mask. Traces the call.
uint32_t get_internal_ctx_logflag();

#define UTILS_TRACE(...) UTILS_LOG_(BV_LOG_MASK_TRACE, kDefault, __VA_ARGS__)
#define UTILS_INFO(...) UTILS_LOG_(BV_LOG_MASK_INFO, kInfo, __VA_ARGS__)
#define UTILS_VOTE(...) UTILS_LOG_(BV_LOG_MASK_VOTE, kDefault, __VA_ARGS__)
#define UTILS_ERROR(...) UTILS_LOG_(BV_LOG_MASK_ERROR, kError, __VA_ARGS__)

#define UTILS_LOG_(bit, ...)                                                   \
  do {                                                                         \
    if (get_internal_ctx_logflag() & (bit)) BV_LOG_PRINT(kPlain, __VA_ARGS__); \
  } while (false)
