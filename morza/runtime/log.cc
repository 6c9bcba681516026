#include "morza/runtime/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "morza/runtime/status.h"
#include "platform/include/kel.h"

namespace {

constinit std::atomic<uint32_t> bv_log_mask =
    BV_LOG_MASK_VOTE | BV_LOG_MASK_ERROR | BV_LOG_MASK_FATAL | BV_LOG_MASK_ALWAYS;

// Added to the level of a run-time message that has to take the fallback.
constexpr int kRuntimeLevelBase = 32;

void log_printf_fallback(int level, const char* file, int line, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  KEL_debug(text, level, file, line);
}

void Dispatch(const bv::log::Site& site, const char* format, va_list args) {
  using bv::log::Level;
  const bool wants_runtime = site.route == bv::log::Route::kRuntime;
  const bool runtime = wants_runtime && KEL_is_present(KEL_ENTRY_SET_RUNTIME_LOGGING);
  const int level = static_cast<int>(wants_runtime && !runtime ? Level::kDefault : site.level);

  if (!KEL_is_present(KEL_ENTRY_DEBUG_V2)) {
    log_printf_fallback(runtime ? kRuntimeLevelBase + level : level, site.file, site.line, format,
                        args);
  } else if (!runtime) {
    KEL_debug_v2(level, site.file, site.line, format, args);
  } else if (KEL_is_present(KEL_ENTRY_DEBUG_RUNTIME)) {
    KEL_debug_runtime(level, site.file, site.line, format, args);
  }
}

}  // namespace

[[gnu::constructor]] void bv_log_static_init() { bv_log_set_mask(bv_log_get_mask()); }

int bv_log_set_mask(uint32_t mask) {
  bv_log_mask.store(mask | BV_LOG_MASK_ALWAYS, std::memory_order_relaxed);
  if (!KEL_is_present(KEL_ENTRY_SET_RUNTIME_LOGGING)) return BV_OK;
  return KEL_setTRAKRuntimeLoggingParams(mask, nullptr, 0);
}

uint32_t bv_log_get_mask() { return bv_log_mask.load(std::memory_order_relaxed); }

void bv::log::Print(const Site& site, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Dispatch(site, format, args);
  va_end(args);
}
