#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/host/text.h"

namespace host {

// The parts, written one after the other. A failed allocation throws std::bad_alloc: it never
// leaves the text short.
template <class... Parts>
std::string Concat(const Parts&... parts) {
  std::ostringstream text;
  text.exceptions(std::ios::badbit | std::ios::failbit);
  (text << ... << parts);
  return std::move(text).str();
}

// Ends the run with a message for the user, made of the given parts. These may quote the input,
// whose control characters must neither cut the message short nor reach the terminal: they are
// shown escaped.
template <class... Parts>
[[noreturn]] void Fail(const Parts&... parts) {
  throw std::runtime_error(Escaped(Concat(parts...)));
}

// The same, followed by the reason that the last system call gave.
template <class... Parts>
[[noreturn]] void FailWithErrno(const Parts&... parts) {
  const int error = errno;  // Before the message's allocations can change it.
  Fail(parts..., ": ", std::strerror(error));
}

// What the host was doing, in words that follow "while": "reading frame 3". Frames count from 1.
struct Task {
  const char* doing;
  size_t frame = 0;          // None.
  const char* of = nullptr;  // The run that the frame is of, where it is not the clip's own.
};

// A failed allocation, with the task that needed it. Its message is made without allocating.
class OutOfMemory : public std::exception {
 public:
  explicit OutOfMemory(Task task) {
    if (task.frame) {
      std::snprintf(what_, sizeof what_, "out of memory while %s %zu%s%s", task.doing, task.frame,
                    task.of ? " of " : "", task.of ? task.of : "");
    } else {
      std::snprintf(what_, sizeof what_, "out of memory while %s", task.doing);
    }
  }
  const char* what() const noexcept override { return what_; }

 private:
  char what_[160];
};

// Returns what `work` returns, and reports a failed allocation in it as one of `task`.
template <class Work>
decltype(auto) Doing(Task task, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(task);
  }
}

// Prints the message of a failure that ends the run.
inline void Report(const std::exception& error) {
  std::fprintf(stderr, "morza-host: %s\n", error.what());
}

}  // namespace host
