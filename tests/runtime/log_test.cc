/*
 * Checks which messages the log mask lets through, which platform entry carries them, where long
 * texts are cut and how arguments are converted. The tests set the mask or take entries away,
 * print through the BV_LOG macros and read the result back from a LogCapture. The mask and the
 * present entries are global, and no test puts them back itself, though the first one relies on
 * the starting mask.
 */
#include "morza/runtime/log.h"

#include "tests/support/fixtures.h"

namespace {

using standin::Message;
using Printed = std::vector<std::pair<Message::Route, int>>;

TEST(Log, TheMaskSelectsMessagesAndAlwaysKeepsItsLastBit) {
  EXPECT_EQ(bv_log_get_mask(), 0x3Cu);
  EXPECT_EQ(standin::RuntimeLogMask(), 0x3Cu);

  test::LogCapture log;
  const auto print_all = [&] {
    BV_LOG_TRACE("t");
    BV_LOG_INFO("i");
    BV_LOG_ERROR("e");
    BV_LOG_FATAL("f");
    BV_LOG_ALWAYS("a");
    return log.Take();
  };
  // The starting mask leaves its two lowest bits clear, and trace and info stay silent.
  EXPECT_EQ(print_all(), "efa");
  bv_log_set_mask(BV_LOG_MASK_TRACE | BV_LOG_MASK_INFO);
  EXPECT_EQ(print_all(), "tia");
  bv_log_set_mask(0);
  // Zero reads back with the last bit added, while the runtime gets the plain 0.
  EXPECT_EQ(bv_log_get_mask(), BV_LOG_MASK_ALWAYS);
  EXPECT_EQ(standin::RuntimeLogMask(), 0u);
}

TEST(Log, TheRouteFollowsTheEntriesThatArePresent) {
  using enum Message::Route;
  const struct {
    bool has_switch, has_v2, has_runtime;
    // With the switch and the runtime entry but no V2, the level is 32 plus the runtime's own: 32
    // for trace, 35 for error. With the switch but no runtime entry, both are dropped.
    Printed trace_error_always;
  } kCases[] = {
      {true, true, true, {{kDebugRuntime, 0}, {kDebugRuntime, 3}, {kDebugV2, 2}}},
      {true, true, false, {{kDebugV2, 2}}},
      {true, false, true, {{kDebug, 32}, {kDebug, 35}, {kDebug, 2}}},
      {false, true, true, {{kDebugV2, 2}, {kDebugV2, 2}, {kDebugV2, 2}}},
      {false, false, true, {{kDebug, 2}, {kDebug, 2}, {kDebug, 2}}},
  };
  bv_log_set_mask(BV_LOG_MASK_TRACE | BV_LOG_MASK_ERROR);
  test::LogCapture log;
  for (const auto& c : kCases) {
    standin::SetPresent(KEL_ENTRY_SET_RUNTIME_LOGGING, c.has_switch);
    standin::SetPresent(KEL_ENTRY_DEBUG_V2, c.has_v2);
    standin::SetPresent(KEL_ENTRY_DEBUG_RUNTIME, c.has_runtime);
    BV_LOG_TRACE("trace");
    BV_LOG_ERROR("error");
    BV_LOG_ALWAYS("always");
    Printed printed;
    for (const Message& message : log.TakeMessages()) {
      printed.emplace_back(message.route, message.level);
      EXPECT_EQ(message.file, __FILE__);
    }
    EXPECT_EQ(printed, c.trace_error_always) << c.has_switch << c.has_v2 << c.has_runtime;
  }
}

TEST(Log, TheFallbackCutsLongTexts) {
  standin::SetPresent(KEL_ENTRY_DEBUG_V2, false);
  test::LogCapture log;
  BV_LOG_ERROR("%s", std::string(300, 'x').c_str());
  EXPECT_EQ(log.Take(), std::string(255, 'x'));
}

TEST(Log, ArgumentsAreConvertedToWhatTheFormatAsksFor) {
  test::LogCapture log;
  // Several arguments do not match their format and would be undefined in a plain printf. -1 for
  // %lu prints 4294967295, so it is converted as a 32-bit value.
  BV_LOG_ERROR("%lu %ld %lu %llu %zu %d%% 0x%04x %.1f %d %p", UINT32_MAX, -5, -1, uint64_t{1} << 40,
               uint8_t{7}, IMAGE_FMT_P010, 0xABu, 2, true, uintptr_t{0x10});
  EXPECT_EQ(log.Take(), "4294967295 -5 4294967295 1099511627776 7 17% 0x00ab 2.0 1 0x10");
}

}  // namespace
