/*
 * Spins for a while and reads clocks, by x86 instructions where there are any and by portable
 * means elsewhere.
 */
#include <chrono>

#include "platform/include/tavos.h"

#if defined(__x86_64__) || defined(__i386__)
#define HAVE_X86_COUNTERS 1
#else
#define HAVE_X86_COUNTERS 0
#endif

void tavos_pause(uint32_t cycles) {
#if HAVE_X86_COUNTERS
  constexpr uint32_t kCyclesPerPause = 64;
  // At least one pause is made: 0 cycles give one, 128 give three.
  for (uint32_t i = 0; i <= cycles / kCyclesPerPause; ++i) __builtin_ia32_pause();
#else
  // The empty assembly keeps the compiler from dropping the loop.
  for (uint32_t i = 0; i < cycles; ++i) asm volatile("");
#endif
}

uint64_t tavos_get_core_pcycles() {
#if HAVE_X86_COUNTERS
  return __builtin_ia32_rdtsc();
#else
  return tavos_sysclock_get_hw_ticks();
#endif
}

// A tick is a nanosecond.
uint64_t tavos_sysclock_get_hw_ticks() {
  return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t tavos_timer_timetick_to_us(uint64_t ticks) { return ticks / 1000; }
