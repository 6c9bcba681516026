// Linux governs the clocks and schedules the vector units itself, so these are only recorded.
#include <atomic>

#include "platform/os/control.h"
#include "platform/os/power_control.h"
#include "platform/os/sink.h"

using standin::Call;
using standin::ClockRequest;
using standin::Fails;
using standin::PowerVote;
using standin::Sink;

namespace {

// Zero stands for no reservation, which lets a single compare-and-exchange both test for one and
// take it.
constinit std::atomic<int> reserved_contexts = 0;

}  // namespace

int KEL_power_set(void* client, const kel_power_request_t* request) {
  // The vote goes out before the failure check, so that a listener hears of a refused call too.
  // With no listener the lambda never runs and `request` is not read.
  Sink<PowerVote>::Send([&] { return PowerVote{client, *request}; });
  return Fails(Call::kPowerSet) ? KEL_EFAILED : KEL_SUCCESS;
}

int KEL_power_request(int dsp_mhz, int bus_mhz, int max_latency_us) {
  Sink<ClockRequest>::Send([&] { return ClockRequest{dsp_mhz, bus_mhz, max_latency_us}; });
  return Fails(Call::kPowerRequest) ? KEL_EFAILED : KEL_SUCCESS;
}

int tavos_bwe_reserve(int count) {
  if (Fails(Call::kBweReserve) || count <= 0) return TAVOS_BWE_RESERVE_FAILED;
  // Only the low byte of the unit count is compared.
  if (count > static_cast<uint8_t>(tavos_bwe_get_units())) return TAVOS_BWE_NOT_ENOUGH_FREE;
  int none = 0;
  // The exchange succeeds only from zero, so of two threads that race one wins. While 2 are held,
  // a request for 1 is refused, not added.
  return reserved_contexts.compare_exchange_strong(none, count) ? count
                                                                : TAVOS_BWE_ALREADY_RESERVED;
}

int tavos_bwe_cancel_reserve() {
  // Succeeds also when nothing was reserved.
  reserved_contexts = 0;
  return TAVOS_EOK;
}

void standin::SetPowerVoteSink(std::function<void(const PowerVote&)> sink) {
  Sink<PowerVote>::Set(std::move(sink));
}

void standin::SetClockRequestSink(std::function<void(const ClockRequest&)> sink) {
  Sink<ClockRequest>::Set(std::move(sink));
}

int standin::ReservedVectorContexts() { return reserved_contexts; }
