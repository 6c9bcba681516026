#pragma once

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace host {

// Ends the run with a message for the user, made of the given parts.
template <class... Parts>
[[noreturn]] void Fail(const Parts&... parts) {
  std::ostringstream message;
  (message << ... << parts);
  throw std::runtime_error(message.str());
}

// The same, followed by the reason that the last system call gave.
template <class... Parts>
[[noreturn]] void FailWithErrno(const Parts&... parts) {
  Fail(parts..., ": ", std::strerror(errno));
}

}  // namespace host
