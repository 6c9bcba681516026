#include "platform/host/text.h"

#include <algorithm>
#include <charconv>

namespace host {
namespace {

// One character of UTF-8, or a byte that is not part of one (`bytes` 1, with no code point).
struct Character {
  size_t bytes;
  std::optional<char32_t> code;
};

Character Next(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead};
  // The length of the sequence, and the range of its second byte, which rules out overlong forms,
  // surrogates and code points above U+10FFFF.
  size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return {1, std::nullopt};
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return {1, std::nullopt};
  char32_t code = lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i > 1 && (byte(i) & 0xc0) != 0x80) return {1, std::nullopt};
    code = code << 6 | (byte(i) & 0x3f);
  }
  return {length, code};
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

// Those that change the direction of the text that follows them.
bool IsBidiControl(char32_t code) {
  return code == 0x061c || code == 0x200e || code == 0x200f || (code >= 0x202a && code <= 0x202e) ||
         (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string Escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const Character next = Next(text);
    const std::string_view bytes = text.substr(0, next.bytes);
    text.remove_prefix(next.bytes);
    if (next.code && !IsControl(*next.code) && !IsBidiControl(*next.code)) {
      escaped.append(bytes);
      continue;
    }
    for (const unsigned char byte : bytes) {
      escaped.append({'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xf]});
    }
  }
  return escaped;
}

std::optional<std::string_view> FindControl(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    // A byte that is no UTF-8, such as one of Windows-1252's quotes, is text of another encoding.
    const Character next = Next(text.substr(at));
    if (next.code && IsControl(*next.code)) return text.substr(at, next.bytes);
    at += next.bytes;
  }
  return std::nullopt;
}

FixedText& FixedText::operator<<(std::string_view part) {
  const size_t count = std::min(part.size(), text_.size() - 1 - used_);
  std::copy_n(part.data(), count, text_.data() + used_);
  used_ += count;
  text_[used_] = '\0';
  return *this;
}

FixedText& FixedText::operator<<(uint64_t number) {
  char digits[20];
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
  return *this << std::string_view(digits, end - digits);
}

}  // namespace host
