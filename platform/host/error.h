#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace host {

// Ends the run with a message for the user, made of the given parts. These may quote the input,
// whose control characters must neither cut the message short nor reach the terminal.
template <class... Parts>
[[noreturn]] void Fail(const Parts&... parts) {
  std::ostringstream message;
  (message << ... << parts);
  std::string text = message.str();
  std::ranges::replace_if(
      text, [](unsigned char c) { return std::iscntrl(c); }, '?');
  throw std::runtime_error(text);
}

// The same, followed by the reason that the last system call gave.
template <class... Parts>
[[noreturn]] void FailWithErrno(const Parts&... parts) {
  Fail(parts..., ": ", std::strerror(errno));
}

// Prints the message of a failure that ends the run.
inline void Report(const std::exception& error) {
  std::fprintf(stderr, "morza-host: %s\n", error.what());
}

// Ends the process with the failure's message and status, from any thread, and without waiting
// for the others or destroying what they use.
[[noreturn]] inline void EndAtOnce(const std::exception& error) {
  Report(error);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace host
