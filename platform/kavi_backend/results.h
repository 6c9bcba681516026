// How the runtime stand-in fails. All differ from the adapter's own failure, 1.
#pragma once

#include "platform/include/kavi.h"

namespace kavi {

constexpr kavi_result_t kInvalidArgument = 1000;
constexpr kavi_result_t kNoResources = 1001;
constexpr kavi_result_t kMalformedContext = 1002;
constexpr kavi_result_t kNoSuchGraph = 1003;
constexpr kavi_result_t kTensorMismatch = 1004;
constexpr kavi_result_t kFailedOnDemand = 1005;  // See standin::Fail.

}  // namespace kavi
