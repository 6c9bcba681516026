#include "platform/host/output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/host/descriptor.h"
#include "platform/host/error.h"
#include "platform/host/stop.h"

namespace host {
namespace {

// How often a FIFO is tried again while nothing reads it.
constexpr int kReaderPollMilliseconds = 50;

// The name that opening `path` to make a file makes: the path itself, or where a dangling symbolic
// link, or a chain of them, points, as a shell's redirection makes it.
std::string NameToMake(std::string path) {
  for (int links = 0; links < kMostLinks; ++links) {
    std::optional<std::string> target = LinkTarget(path);
    if (!target) break;
    path = std::move(*target);
  }
  return path;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Output::Output(const std::string& path)
    : path_(path), name_(path == "-" ? "standard output" : Escaped(path)) {
  if (path == "-") {
    if (WasClosed(STDOUT_FILENO)) Fail("cannot write standard output: it is closed");
    standard_ = true;
    // A terminal that nobody reads would hold a write for good, and the stop signals with it.
    const int terminal = ReopenedTerminal(STDOUT_FILENO);
    fd_ = terminal >= 0 ? Descriptor(terminal, true) : Descriptor(STDOUT_FILENO, false);
    return;
  }
  // Its placeholder would take the output.
  if (const std::optional<int> stream = NamedStandardStream(path); stream && WasClosed(*stream)) {
    Fail("cannot write ", name_, ": it names ", StandardStreamName(*stream), ", which is closed");
  }
  // Without waiting for a FIFO's reader, a wait that no stop could end.
  const int fd = AboveStandardStreams(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd >= 0) {
    fd_ = Descriptor(fd, true);
    return;
  }
  const int error = errno;
  struct stat status;
  if (error == ENXIO && stat(path.c_str(), &status) == 0) {
    // Only a FIFO waits for a reader: nothing would ever open another path that says so.
    if (S_ISFIFO(status.st_mode)) return;
    if (S_ISSOCK(status.st_mode)) {
      Fail("cannot write ", name_,
           ": it is a socket, which cannot be opened as a file; connect it to standard output and "
           "give - as the output");
    }
    if (S_ISCHR(status.st_mode)) {
      Fail("cannot write ", name_, ": ", std::strerror(error),
           ": no device is behind it, as /dev/tty has none in a process without a terminal");
    }
  }
  errno = error;
  if (error != ENOENT) FailWithErrno("cannot write ", name_);
  // Made when the first frame is ready, where the folder lets the host make it.
  existed_ = false;
  to_make_ = NameToMake(path);
  if (faccessat(AT_FDCWD, FolderOf(to_make_).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    FailWithErrno("cannot make ", Making());
  }
}

Output::~Output() {
  if (!kept_) RemoveMade();
}

void Output::Make() {
  const int fd = AboveStandardStreams(
      open(to_make_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666));
  if (fd >= 0) {
    fd_ = Descriptor(fd, true);
    made_ = true;
    return;
  }
  // Made by another since the check: written in place, as any existing file.
  if (errno == EEXIST) {
    existed_ = true;
    fd_ = Descriptor(AboveStandardStreams(open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)),
                     true);
    if (fd_.valid()) return;
  }
  FailWithErrno("cannot make ", Making());
}

std::string Output::Making() const {
  if (to_make_ != path_) return Concat(Escaped(to_make_), ", where the link ", name_, " leads");
  return to_make_.find('/') == std::string::npos ? Concat(name_, " in the current folder") : name_;
}

// Only the file that the host made, and only while the name is still its own.
void Output::RemoveMade() {
  struct stat named, opened;
  if (made_ && stat(to_make_.c_str(), &named) == 0 && fstat(fd_.get(), &opened) == 0 &&
      SameFile(named, opened)) {
    unlink(to_make_.c_str());
  }
  made_ = false;
}

void Output::Start() {
  if (!existed_ && !fd_.valid()) Make();
  // A FIFO that nothing read yet. Waiting for its reader in open could not be stopped.
  while (!fd_.valid()) {
    const int fd = AboveStandardStreams(open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd >= 0) {
      fd_ = Descriptor(fd, true);
    } else if (errno == ENXIO) {
      Pause(kReaderPollMilliseconds);
    } else {
      FailWithErrno("cannot write ", name_);
    }
  }
  struct stat status;
  if (fstat(fd_.get(), &status) != 0) FailWithErrno("cannot write ", name_);
  type_ = status.st_mode;
  started_ = true;
  if (S_ISREG(type_) && standard_) {
    // The output follows what the shell's file holds already.
    const bool appends = (fcntl(fd_.get(), F_GETFL) & O_APPEND) != 0;
    start_ = appends ? status.st_size : lseek(fd_.get(), 0, SEEK_CUR);
  }
}

bool Output::regular() const { return S_ISREG(type_); }

const char* Output::Kind() const {
  if (S_ISFIFO(type_)) return "a pipe";
  if (S_ISSOCK(type_)) return "a socket";
  return "a device";
}

int Output::Send(const uint8_t* bytes, size_t count) {
  // A pipe takes this much whenever it is ready, so a stop can end the wait for its reader.
  const bool pipe = S_ISFIFO(type_) || S_ISSOCK(type_);
  while (count > 0) {
    if (!S_ISREG(type_)) WaitFor(fd_.get(), Wait::kOutput);
    const ssize_t sent = write(fd_.get(), bytes, pipe ? std::min<size_t>(count, PIPE_BUF) : count);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    sent_ += sent;
    bytes += sent;
    count -= sent;
  }
  return 0;
}

void Output::Keep(uint64_t whole) {
  kept_ = true;
  if (!regular() || standard_ || trimmed_) return;
  if (ftruncate(fd_.get(), static_cast<off_t>(whole)) != 0) {
    FailWithErrno("cannot cut ", name_, " to its new length");
  }
  trimmed_ = true;
}

Output::Ending Output::Abandon(uint64_t whole) {
  if (!kept_ && made_) {
    RemoveMade();
    return {Left::kNotMade};
  }
  if (started_ && !regular()) return {sent_ == whole ? Left::kWhole : Left::kCannotCut};
  if (sent_ == 0) return {existed_ ? Left::kAsItWas : Left::kNotMade};
  // An existing file that the host opened holds its old bytes after the new ones until it is cut.
  const bool old_bytes = existed_ && !standard_ && !trimmed_;
  if (sent_ == whole && !old_bytes) return {Left::kWhole};
  if (ftruncate(fd_.get(), start_ + static_cast<off_t>(whole)) == 0) {
    trimmed_ = !standard_;
    return {Left::kCutBack};
  }
  return {Left::kNotCutBack, errno};
}

}  // namespace host
