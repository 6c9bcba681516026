// Durations for the trace log.
#pragma once

#include <cstdint>

#include "morza/runtime/log.h"
#include "platform/include/tavos.h"

namespace bv {

// Runs from its construction.
class Stopwatch {
 public:
  uint64_t Cycles() const { return tavos_get_core_pcycles() - start_cycles_; }
  uint64_t Microseconds() const { return NowInMicroseconds() - start_us_; }

 private:
  static uint64_t NowInMicroseconds() {
    return tavos_timer_timetick_to_us(tavos_sysclock_get_hw_ticks());
  }

  uint64_t start_cycles_ = tavos_get_core_pcycles();
  uint64_t start_us_ = NowInMicroseconds();
};

}  // namespace bv

// Traces the cycles of `stopwatch` under the function's name.
#define BV_LOG_CYCLES(stopwatch) BV_LOG_TRACE("%s cycles: %llu\n", __func__, (stopwatch).Cycles())

// Traces both readings of `stopwatch` under the name `caller` and `what`, a string literal.
#define BV_LOG_TIMING_AS(caller, stopwatch, what)                                     \
  do {                                                                                \
    BV_LOG_TRACE("%s, " what " time_us: %llu\n", caller, (stopwatch).Microseconds()); \
    BV_LOG_TRACE("%s, " what " cycles: %llu\n", caller, (stopwatch).Cycles());        \
  } while (false)

// The same under the function's own name.
#define BV_LOG_TIMING(stopwatch, what) BV_LOG_TIMING_AS(__func__, stopwatch, what)
