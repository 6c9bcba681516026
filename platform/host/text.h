// Text for the terminal, from bytes that the host does not control.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The text with each byte that could steer a terminal or reorder what it shows written as \xHH:
// those of ASCII and C1 control characters, of bidirectional controls such as U+202E, and every
// byte that is not part of UTF-8. The rest, and so text that is already escaped, is kept.
std::string Escaped(std::string_view text);

// The bytes of the first control character in the text: an ASCII one, DEL, or a C1 one written in
// UTF-8. A byte that is not part of UTF-8 is no control character here. None if it has none.
std::optional<std::string_view> FindControl(std::string_view text);

// Text written into room that is set aside when it is made, so that writing it takes no memory,
// and works while none is left. What does not fit is cut off.
class FixedText {
 public:
  explicit FixedText(size_t room) : text_(room + 1, '\0') {}

  FixedText& operator<<(std::string_view part);
  FixedText& operator<<(uint64_t number);
  const char* c_str() const { return text_.data(); }
  void Clear() {
    used_ = 0;
    text_[0] = '\0';
  }

 private:
  std::vector<char> text_;  // Ends in a NUL that is never written over.
  size_t used_ = 0;
};

}  // namespace host
