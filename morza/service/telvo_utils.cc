/*
 * Guards a caller's mutex with a status word, reserves bwe units, gathers sample statistics and
 * interpolates in a table. The mutex, its status and the statistics belong to the caller and are
 * passed to each call. A mutex must go through mutex_init before it can be locked, and after
 * mutex_destroy it can be initialised again. Statistics start with initDebug, since addDebugVal
 * builds on the values it finds.
 */
#include "morza/service/telvo_utils.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "morza/runtime/integer.h"
#include "morza/service/utils_log.h"

namespace {

constexpr uint32_t kStatsUnit = 1000;

uint32_t Load(uint32_t* status) { return std::atomic_ref(*status).load(); }

// A failed exchange writes the value it found into `from`, which is a copy here, so callers load
// the status again to log it.
bool Change(uint32_t* status, uint32_t from, uint32_t to) {
  return std::atomic_ref(*status).compare_exchange_strong(from, to);
}

// Takes a mutex from one settled state to the other, through MUTEX_STATUS_BUSY.
struct Transition {
  const char* name;
  uint32_t from;
  const char* from_name;
  void (*work)(tavos_mutex_t*);
  uint32_t to;
};

// Does not wait. If two threads initialise one mutex, the first exchange lets one of them run the
// work, and the other fails because the status is no longer `from`.
telvo_status_t Apply(const Transition& transition, tavos_mutex_t* mutex, uint32_t* status) {
  const char* name = transition.name;
  telvo_status_t result = TELVO_SVC_ERR_FAILED;
  UTILS_TRACE("Entering %s(), status %d...\n", name, Load(status));
  if (!Change(status, transition.from, MUTEX_STATUS_BUSY)) {
    UTILS_TRACE("%s() state is not %s %d\n", name, transition.from_name, Load(status));
  } else {
    transition.work(mutex);
    if (Change(status, MUTEX_STATUS_BUSY, transition.to)) {
      result = TELVO_SVC_OK;
    } else {
      UTILS_TRACE("%s() invalid state %d\n", name, Load(status));
    }
  }
  UTILS_TRACE("Exiting %s()... with retval %d\n", name, result);
  return result;
}

// Waits out an init or destroy in progress by spinning, then needs the mutex to be ready. The
// status is only read, so several threads can get past it and the mutex itself makes them take
// turns.
telvo_status_t WhenReady(const char* name, void (*work)(tavos_mutex_t*), tavos_mutex_t* mutex,
                         uint32_t* status) {
  uint32_t seen = Load(status);
  while (seen == MUTEX_STATUS_BUSY) seen = Load(status);
  if (seen != MUTEX_STATUS_READY) {
    UTILS_ERROR("%s() state is not MUTEX_STATUS_READY %d\n", name, seen);
    return TELVO_SVC_ERR_FAILED;
  }
  work(mutex);
  return TELVO_SVC_OK;
}

}  // namespace

uint32_t get_internal_ctx_logflag() {
  BV_LOG_TRACE("%s: Enter\n", __func__);
  return bv_log_get_mask();
}

telvo_status_t mutex_init(tavos_mutex_t* mutex, uint32_t* status) {
  return Apply(
      {__func__, MUTEX_STATUS_UNINIT, "MUTEX_STATUS_UNINIT", tavos_mutex_init, MUTEX_STATUS_READY},
      mutex, status);
}

telvo_status_t mutex_destroy(tavos_mutex_t* mutex, uint32_t* status) {
  return Apply({__func__, MUTEX_STATUS_READY, "MUTEX_STATUS_READY", tavos_mutex_destroy,
                MUTEX_STATUS_UNINIT},
               mutex, status);
}

telvo_status_t mutex_lock(tavos_mutex_t* mutex, uint32_t* status) {
  return WhenReady(__func__, tavos_mutex_lock, mutex, status);
}

telvo_status_t mutex_unlock(tavos_mutex_t* mutex, uint32_t* status) {
  return WhenReady(__func__, tavos_mutex_unlock, mutex, status);
}

// Takes no lock: it only returns a constant, and bwe_unlock has nothing to release.
int bwe_lock() { return bv::kVectorBytes; }

int bwe_unlock() { return TELVO_SVC_OK; }

int bwe_reserve(int count) {
  UTILS_TRACE("Entering bwe_reserve()...\n");
  if (tavos_bwe_get_units() <= 0) return BWE_RESERVE_FAILED;
  // A count of 0 asks for all units, taken from the low eight bits of the answer: 0x0204 gives 4.
  if (count == 0) count = static_cast<uint8_t>(tavos_bwe_get_units());

  const int reserved = tavos_bwe_reserve(count);
  // Too few free units, or units already reserved, give 0 and not BWE_RESERVE_FAILED.
  if (reserved == TAVOS_BWE_NOT_ENOUGH_FREE || reserved == TAVOS_BWE_ALREADY_RESERVED) return 0;
  return reserved > 0 ? reserved : BWE_RESERVE_FAILED;
}

void bwe_unreserve() {
  UTILS_TRACE("Entering bwe_unreserve()...\n");
  tavos_bwe_cancel_reserve();
  UTILS_TRACE("Exiting bwe_unreserve()...\n");
}

// The minimum starts at the top of its range, so that the first sample replaces it.
void initDebug(debug_stats_t* stats) { *stats = {.min = UINT32_MAX}; }

void addDebugVal(debug_stats_t* stats, uint32_t sample) {
  ++stats->count;
  stats->min = std::min(stats->min, sample);
  stats->max = std::max(stats->max, sample);
  // Scaling down before adding keeps the sum small but drops the remainder: 2500 adds 2, and 999
  // adds nothing.
  stats->sum += sample / kStatsUnit;
}

void logDebug(const char* label, debug_stats_t* stats) {
  // The mean is set only here. Samples of 2500 and 4700 have added 2 and 4, so it comes to 6 / 2 *
  // 1000 = 3000.
  stats->mean = stats->count == 0 ? 0 : stats->sum / stats->count * kStatsUnit;
  UTILS_TRACE("%s\n", label);
  UTILS_TRACE("cnt=%u, min=%u, mean=%u, max=%u\n", stats->count, stats->min, stats->mean,
              stats->max);
}

// The points must ascend, and the first two and the last two must differ, since their distance is
// a divisor. An empty table gives 0, and a single point its target for any `x` but NaN.
float get_interpolated_target(float x, const float* points, const float* targets, uint32_t count) {
  if (std::isnan(x)) return x;
  if (count < 2) return count == 0 ? 0 : targets[0];

  // The first and the last segment also serve what lies beyond them.
  const size_t next = std::upper_bound(points + 1, points + count - 1, x) - points;
  // The search skips both end points, so `next` is from 1 to count - 1 and `prev` is valid. With
  // points 0, 10, 20 and targets 0, 100, 400, an `x` of 25 takes the last segment: 100 + 15 * 300
  // / 10 = 550.
  const size_t prev = next - 1;
  UTILS_TRACE("%s target_next=%f, target_prev=%f, pt_next=%f pt_prev=%f, interp_pt=%f\n", __func__,
              targets[next], targets[prev], points[next], points[prev], x);
  return targets[prev] +
         (x - points[prev]) * (targets[next] - targets[prev]) / (points[next] - points[prev]);
}
