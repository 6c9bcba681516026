// What tests may read of the votes and reservations. control.h makes them fail.
#pragma once

#include <functional>

#include "platform/include/kel_power.h"

namespace standin {

struct PowerVote {
  void* client;
  kel_power_request_t request;
};

struct ClockRequest {
  int dsp_mhz, bus_mhz, max_latency_us;
  bool operator==(const ClockRequest&) const = default;
};

// Report each call, also one that fails, to `sink`. Null ends that.
MORZA_API void SetPowerVoteSink(std::function<void(const PowerVote&)> sink);
MORZA_API void SetClockRequestSink(std::function<void(const ClockRequest&)> sink);

MORZA_API int ReservedVectorContexts();

}  // namespace standin
