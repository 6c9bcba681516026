// Small helpers for code that runs beside the service: guarded mutexes, vector contexts, running
// statistics and interpolation.
#pragma once

#include <cstdint>

#include "morza/service/telvo_records.h"
#include "platform/include/export.h"
#include "platform/include/tavos.h"

// The values of the word that guards a mutex. It is zero before the first use.
constexpr uint32_t MUTEX_STATUS_UNINIT = 0;
constexpr uint32_t MUTEX_STATUS_BUSY = 1;  // Being initialised or destroyed.
constexpr uint32_t MUTEX_STATUS_READY = 2;

constexpr int BWE_RESERVE_FAILED = -1;

// All arithmetic wraps.
struct debug_stats_t {
  uint32_t min;
  uint32_t mean;  // Written by logDebug.
  uint32_t max;
  uint32_t sum;  // Of the samples' whole thousands.
  uint32_t count;
};

extern "C" {

// A mutex whose set-up and tear-down may race: one init or destroy wins, and the others fail. Lock
// and unlock wait for one that is under way, and fail unless the mutex is then ready.
MORZA_API telvo_status_t mutex_init(tavos_mutex_t* mutex, uint32_t* status);
MORZA_API telvo_status_t mutex_destroy(tavos_mutex_t* mutex, uint32_t* status);
MORZA_API telvo_status_t mutex_lock(tavos_mutex_t* mutex, uint32_t* status);
MORZA_API telvo_status_t mutex_unlock(tavos_mutex_t* mutex, uint32_t* status);

// These hold nothing. The first returns the vector length in bytes, and the second 0.
MORZA_API int bwe_lock();
MORZA_API int bwe_unlock();

// Reserves `count` vector contexts for the process, or all for 0. Returns how many it got, which is
// 0 when they are taken, or BWE_RESERVE_FAILED.
MORZA_API int bwe_reserve(int count);
MORZA_API void bwe_unreserve();

MORZA_API void initDebug(debug_stats_t* stats);
MORZA_API void addDebugVal(debug_stats_t* stats, uint32_t sample);
// Stores the mean, in whole thousands, and traces the statistics under `label`.
MORZA_API void logDebug(const char* label, debug_stats_t* stats);

// Interpolates linearly at `x` between the `count` rising points, and extrapolates beyond them.
// A single point gives its target, and none gives 0.
MORZA_API float get_interpolated_target(float x, const float* points, const float* targets,
                                        uint32_t count);

}  // extern "C"
