// The results that the whole library shares.
#pragma once

#include <cstdint>

// Of plain functions. Unless its header says more, an int result is one of these two.
constexpr int BV_OK = 0;
constexpr int BV_FAILED = 1;

namespace bv {

// Of the classes.
enum class Status : uint32_t { kOk = 0, kFailed = 1, kMissingArgument = 2 };

}  // namespace bv
