/*
 * Records which standard streams were closed at startup, reopens terminals, and resolves paths
 * that lead to a standard stream. OccupyClosedStandardStreams fills `closed`, so WasClosed means
 * something only after it has run. NamedStandardStream follows links one at a time through
 * LinkTarget and FolderOf.
 */
#include "platform/host/descriptor.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace host {
namespace {

bool closed[3] = {};

}  // namespace

void OccupyClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    closed[fd] = fcntl(fd, F_GETFD) < 0;
    // open returns the lowest free number. Going upwards from 0, every lower number is already
    // taken, so the placeholder lands on `fd` itself.
    if (closed[fd]) open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  }
}

int ReopenedTerminal(int fd) {
  if (!isatty(fd)) return -1;
  char path[32], target[PATH_MAX] = {};
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  if (readlink(path, target, sizeof target - 1) < 0 || std::string_view(target).ends_with("ptmx")) {
    return -1;
  }
  return AboveStandardStreams(open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
}

bool WasClosed(int fd) { return closed[fd]; }

const char* StandardStreamName(int fd) {
  static constexpr const char* kNames[] = {"standard input", "standard output", "standard error"};
  return kNames[fd];
}

std::optional<int> NamedStandardStream(std::string path) {
  // The folder of the process's descriptors, as the system resolves /proc/self/fd.
  char own[PATH_MAX], folder[PATH_MAX];
  if (!realpath("/proc/self/fd", own)) return std::nullopt;
  for (int links = 0; links < kMostLinks; ++links) {
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    // Tested before each link is followed, because following /proc/self/fd/1 would lead to
    // whatever is behind the descriptor and lose its number. /dev/stdout usually gets here after a
    // hop or more.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '2' &&
        realpath(FolderOf(path).c_str(), folder) && std::string_view(folder) == own) {
      return name[0] - '0';
    }
    std::optional<std::string> target = LinkTarget(path);
    if (!target) break;
    path = std::move(*target);
  }
  return std::nullopt;
}

std::optional<std::string> LinkTarget(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return std::nullopt;
  // A descriptor's link under /proc gives its size as 0.
  std::string target(std::max<size_t>(status.st_size, PATH_MAX) + 1, '\0');
  const ssize_t length = readlink(path.c_str(), target.data(), target.size());
  // A result that fills the buffer may have been cut short, so it is refused.
  if (length < 0 || static_cast<size_t>(length) >= target.size()) return std::nullopt;
  target.resize(length);
  if (target.starts_with('/')) return target;
  // A link /a/b with the target c/d gives /a/c/d.
  std::string from = path;
  from.resize(path.rfind('/') + 1);  // Empty without a folder.
  return from.append(target);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace host
