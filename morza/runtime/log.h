// The log: one process-wide mask, and macros that print under it.
//
// Formats are printf's. Each argument is converted to what its conversion asks for, so "%lu" takes
// a uint32_t and "%d" an enumerator, and a wrong number of arguments does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/include/export.h"

constexpr uint32_t BV_LOG_MASK_TRACE = 0x1;  // Entry and exit, timings, dumps.
constexpr uint32_t BV_LOG_MASK_INFO = 0x2;
constexpr uint32_t BV_LOG_MASK_VOTE = 0x4;  // Power votes.
constexpr uint32_t BV_LOG_MASK_ERROR = 0x8;
constexpr uint32_t BV_LOG_MASK_FATAL = 0x10;
constexpr uint32_t BV_LOG_MASK_ALWAYS = 0x20;  // Cannot be cleared.

extern "C" {

// Runs when the library is loaded: hands the mask to the platform's run-time logging switch.
MORZA_API void bv_log_static_init();

// Stores `mask` with BV_LOG_MASK_ALWAYS set. Returns the answer of the platform's switch, or 0
// where there is none.
MORZA_API int bv_log_set_mask(uint32_t mask);
MORZA_API uint32_t bv_log_get_mask();

}  // extern "C"

#define BV_LOG_TRACE(...) BV_LOG_(BV_LOG_MASK_TRACE, kRuntime, kTrace, __VA_ARGS__)
#define BV_LOG_INFO(...) BV_LOG_(BV_LOG_MASK_INFO, kRuntime, kInfo, __VA_ARGS__)
#define BV_LOG_ERROR(...) BV_LOG_(BV_LOG_MASK_ERROR, kRuntime, kError, __VA_ARGS__)
#define BV_LOG_FATAL(...) BV_LOG_(BV_LOG_MASK_FATAL, kRuntime, kFatal, __VA_ARGS__)
#define BV_LOG_ALWAYS(...) BV_LOG_(BV_LOG_MASK_ALWAYS, kPlain, kDefault, __VA_ARGS__)

// Unless `condition` holds, logs the error and returns `result`, which is empty in a void function.
#define BV_REQUIRE(condition, result, ...) \
  do {                                     \
    if (!(condition)) [[unlikely]] {       \
      BV_LOG_ERROR(__VA_ARGS__);           \
      return result;                       \
    }                                      \
  } while (false)

// Prints whatever the mask, by the named bv::log::Route and at the named bv::log::Level.
#define BV_LOG_PRINT(route, level, format, ...)                               \
  ::bv::log::Send<::bv::log::Parse(format)>(                                  \
      {::bv::log::Route::route, ::bv::log::Level::level, __FILE__, __LINE__}, \
      format __VA_OPT__(, ) __VA_ARGS__)

#define BV_LOG_(bit, ...)                                     \
  do {                                                        \
    if (bv_log_get_mask() & (bit)) BV_LOG_PRINT(__VA_ARGS__); \
  } while (false)

namespace bv::log {

enum class Route {
  kRuntime,  // The platform's run-time print where its switch exists, else kPlain at kDefault.
  kPlain,
};

enum class Level { kTrace = 0, kInfo = 1, kDefault = 2, kError = 3, kFatal = 4 };

struct Site {
  Route route;
  Level level;
  const char* file;
  int line;
};

// The arguments must have exactly the types that the format names.
void Print(const Site& site, const char* format, ...);

enum class Kind : char { kSigned, kUnsigned, kReal, kText, kAddress };

struct Conversion {
  Kind kind;
  char width;  // Of an integer: 0 for int, 'l' for long, 'q' for long long, 'z' for size_t.
};

// What a format asks for. Messages of one signature share their code.
struct Signature {
  size_t count;
  Conversion conversions[24];
};

constexpr bool IsOneOf(char c, const char* set) {
  return *set && (*set == c || IsOneOf(c, set + 1));
}

// Not constexpr, so that a format that reaches it does not compile.
Kind UnknownConversion();

constexpr Kind KindOf(char letter) {
  if (IsOneOf(letter, "dic")) return Kind::kSigned;
  if (IsOneOf(letter, "uxX")) return Kind::kUnsigned;
  if (IsOneOf(letter, "feg")) return Kind::kReal;
  if (letter == 's') return Kind::kText;
  return letter == 'p' ? Kind::kAddress : UnknownConversion();
}

constexpr Signature Parse(const char* format) {
  Signature signature = {};
  for (const char* c = format; *c; ++c) {
    if (*c != '%' || *++c == '%') continue;
    char width = 0;
    for (; IsOneOf(*c, "-+ #.0123456789lz"); ++c) {
      if (IsOneOf(*c, "lz")) width = width == 'l' ? 'q' : *c;
    }
    signature.conversions[signature.count++] = {KindOf(*c), width};
  }
  return signature;
}

template <char kWidth>
using SignedOfWidth = std::conditional_t<
    kWidth == 0, int,
    std::conditional_t<kWidth == 'l', long,
                       std::conditional_t<kWidth == 'q', long long, std::make_signed_t<size_t>>>>;

template <Kind kKind, char kWidth, class T>
auto Convert(T value) {
  using Signed = SignedOfWidth<kWidth>;
  if constexpr (std::is_enum_v<T>) {
    return Convert<kKind, kWidth>(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (kKind == Kind::kText) {
    return static_cast<const char*>(value);
  } else if constexpr (kKind == Kind::kAddress) {
    return reinterpret_cast<const void*>(value);
  } else if constexpr (kKind == Kind::kReal) {
    return static_cast<double>(value);
  } else if constexpr (kKind == Kind::kSigned) {
    return static_cast<Signed>(value);
  } else {
    // The sign goes before the value widens, so that -1 prints alike whatever the size of a long.
    using Unsigned = std::make_unsigned_t<decltype(+value)>;
    return static_cast<std::make_unsigned_t<Signed>>(static_cast<Unsigned>(value));
  }
}

template <Signature kFormat, class... Args>
void Send(const Site& site, const char* format, Args... args) {
  static_assert(kFormat.count == sizeof...(Args), "The format takes another number of arguments.");
  [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
    Print(site, format,
          Convert<kFormat.conversions[kIndex].kind, kFormat.conversions[kIndex].width>(args)...);
  }
  (std::index_sequence_for<Args...>());
}

}  // namespace bv::log
