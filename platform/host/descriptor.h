// The host's own file descriptors, and the paths that name them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace host {

// An open file descriptor, closed with its owner unless it is a standard stream's.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(owned_, other.owned_);
    return *this;
  }
  ~Descriptor() {
    if (owned_) close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

// A descriptor that the host opened, moved above the standard streams' numbers if it took one of
// them, so that nothing meant for a closed standard stream reaches it. Returns -1 for -1.
inline int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

// The links that a path may pass through before the system gives up with ELOOP.
inline constexpr int kMostLinks = 40;

// Gives each standard stream that is closed a placeholder, so that no file that the host or the
// library opens takes its number, or the log would land in the video. The placeholders are open
// the wrong way round, so that using them still fails. Called first.
void OccupyClosedStandardStreams();

// The terminal of standard stream `fd`, opened again for writing as a descriptor of its own that
// does not wait, so that a terminal that nobody reads holds no stop; the shell's descriptor is
// shared, and stays as it is. -1 where it is no terminal or cannot be opened again, and for a
// pseudo-terminal's master, whose opening would make a new one.
int ReopenedTerminal(int fd);

// Whether the standard stream `fd`, 0 to 2, was closed when the host started.
bool WasClosed(int fd);

// "standard input", "standard output" or "standard error".
const char* StandardStreamName(int fd);

// The standard stream, 0 to 2, that the path names as one of the process's own descriptors, as
// /dev/stdout, /dev/fd/1 and /proc/self/fd/1 do, directly or through links. None for any other.
std::optional<int> NamedStandardStream(std::string path);

// Where the symbolic link at `path` points, with a relative target taken from the link's folder.
// None if the path is no link.
std::optional<std::string> LinkTarget(const std::string& path);

// The folder that holds what the path names: "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace host
