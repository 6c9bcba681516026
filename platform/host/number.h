#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace host {

// The number that is the whole of `text`. An integer may be given a base.
template <class Number, class... Base>
std::optional<Number> ParseNumber(std::string_view text, Base... base) {
  Number value;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base...);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace host
