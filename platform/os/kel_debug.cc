/*
 * Takes debug prints from three entries and passes them to the sink that a test has set, or else
 * to standard error. The two formatted entries expand their arguments first, so that all three
 * meet in Print with their route as a tag. The run-time mask is only stored and reported back, and
 * filters no print.
 */
#include <atomic>
#include <cstdio>
#include <string_view>

#include "platform/os/control.h"
#include "platform/os/sink.h"

using standin::Message;

namespace {

constinit std::atomic<uint32_t> runtime_log_mask = 0;

void Print(Message::Route route, int level, const char* file, int line, const char* text) {
  // The message is built inside a callable, so its strings are copied only if Send calls it.
  if (standin::Sink<Message>::Send([&] { return Message{route, level, file, line, text}; })) return;
  // Text that brings its own newline gets no second one.
  const char* line_end = std::string_view(text).ends_with('\n') ? "" : "\n";
  std::fprintf(stderr, "[%s:%d] %s%s", file, line, text, line_end);
}

void PrintFormatted(Message::Route route, int level, const char* file, int line, const char* format,
                    va_list args) {
  // Longer output is cut to 2047 characters and the terminator.
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  Print(route, level, file, line, text);
}

}  // namespace

int KEL_setTRAKRuntimeLoggingParams(uint32_t mask, const char* const* /*files*/,
                                    uint32_t /*num_files*/) {
  runtime_log_mask = mask;
  return KEL_SUCCESS;
}

void KEL_debug(const char* text, int level, const char* file, int line) {
  Print(Message::kDebug, level, file, line, text);
}

void KEL_debug_v2(int level, const char* file, int line, const char* format, va_list args) {
  PrintFormatted(Message::kDebugV2, level, file, line, format, args);
}

void KEL_debug_runtime(int level, const char* file, int line, const char* format, va_list args) {
  PrintFormatted(Message::kDebugRuntime, level, file, line, format, args);
}

void standin::SetPrintSink(std::function<void(const Message&)> sink) {
  Sink<Message>::Set(std::move(sink));
}

uint32_t standin::RuntimeLogMask() { return runtime_log_mask; }
