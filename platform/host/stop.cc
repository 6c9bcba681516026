#include "platform/host/stop.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>

#include "platform/host/descriptor.h"
#include "platform/host/error.h"

namespace host {
namespace {

// Each signal that ends a process by default and that a user or the system sends to end a run: from
// the keyboard, kill, a closed terminal, and a limit on processor time.
struct NamedSignal {
  int signal;
  const char* name;
};
constexpr NamedSignal kStopSignals[] = {
    {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
    {SIGQUIT, "SIGQUIT"}, {SIGXCPU, "SIGXCPU"},
};

// A pipe whose read end stays readable for good once it is rung. Without a pipe it never rings.
struct Bell {
  int read = -1;
  int write = -1;
};

// Rung by the signal handler, and by StopReading. Set up before any thread starts, and never
// changed after.
Bell signalled, reading_stopped;
int message_terminal = -1;  // Standard error's terminal, which Tell writes.
constinit std::atomic<int> caught_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

// Above the standard streams' numbers, whichever of them are closed.
Bell MakeBell() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) FailWithErrno("cannot make a pipe");
  const Bell bell = {AboveStandardStreams(ends[0]), AboveStandardStreams(ends[1])};
  if (bell.read < 0 || bell.write < 0) FailWithErrno("cannot make a pipe");
  return bell;
}

// Only calls that are safe in a signal handler. A full pipe has rung already.
void Ring(const Bell& bell) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(bell.write, &byte, sizeof byte);
}

void OnStopSignal(int signal) {
  const int saved_errno = errno;
  int none = 0;
  caught_signal.compare_exchange_strong(none, signal);  // The first one tells why the run ended.
  Ring(signalled);
  errno = saved_errno;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const auto& [signal, name] : kStopSignals) sigaddset(&set, signal);
  return set;
}

// Waits for any of `fds` for at most `timeout` (none: for ever), with the stop signals let in
// for the wait alone, and says whether one of `bells` rang.
bool Poll(pollfd* fds, nfds_t count, nfds_t bells, const timespec* timeout) {
  sigset_t open;
  pthread_sigmask(SIG_SETMASK, nullptr, &open);
  for (const auto& [signal, name] : kStopSignals) sigdelset(&open, signal);
  // A signal ends the wait, and rings a bell that the next one finds.
  while (ppoll(fds, count, timeout, &open) < 0) {
    if (errno != EINTR) FailWithErrno("cannot wait for input or output");
  }
  return std::any_of(fds + count - bells, fds + count, [](const pollfd& fd) { return fd.revents; });
}

}  // namespace

void CatchStopSignals() {
  const sigset_t stop_signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signalled = MakeBell();
  reading_stopped = MakeBell();
  message_terminal = ReopenedTerminal(STDERR_FILENO);
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = stop_signals;
  action.sa_flags = SA_RESTART;
  for (const auto& [signal, name] : kStopSignals) {
    struct sigaction inherited;
    sigaction(signal, nullptr, &inherited);
    // A shell starts a command in the background with SIGINT ignored, and nohup ignores SIGHUP:
    // such a signal stays ignored.
    if (inherited.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

const char* StopSignalName(int signal) {
  for (const auto& [each, name] : kStopSignals) {
    if (each == signal) return name;
  }
  return "a signal";
}

int StopSignal() {
  pollfd bell = {.fd = signalled.read, .events = POLLIN};
  const timespec now = {};
  Poll(&bell, 1, 1, &now);
  return caught_signal;
}

void EndByStopSignal() {
  const int signal = StopSignal();
  if (signal == 0) return;
  std::fflush(nullptr);
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // The signal is blocked in every other thread, so it ends the process from this one.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void StopReading() { Ring(reading_stopped); }

void WaitFor(int fd, Wait wait) {
  const short ready = wait == Wait::kInput ? POLLIN : POLLOUT;
  pollfd fds[] = {{.fd = fd, .events = ready},
                  {.fd = signalled.read, .events = POLLIN},
                  {.fd = wait == Wait::kInput ? reading_stopped.read : -1, .events = POLLIN}};
  if (Poll(fds, std::size(fds), std::size(fds) - 1, nullptr)) throw Stopped();
}

void Tell(std::initializer_list<std::string_view> parts, int milliseconds) {
  if (message_terminal < 0) {
    for (const std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), stderr);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (std::string_view part : parts) {
    while (!part.empty()) {
      const ssize_t sent = write(message_terminal, part.data(), part.size());
      if (sent > 0) {
        part.remove_prefix(sent);
        continue;
      }
      if (sent < 0 && errno != EAGAIN && errno != EINTR) return;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd terminal = {.fd = message_terminal, .events = POLLOUT};
      poll(&terminal, 1, static_cast<int>(left.count()));
    }
  }
}

void Pause(int milliseconds) {
  pollfd bell = {.fd = signalled.read, .events = POLLIN};
  const timespec timeout = {.tv_sec = milliseconds / 1000,
                            .tv_nsec = milliseconds % 1000 * 1000000L};
  if (Poll(&bell, 1, 1, &timeout)) throw Stopped();
}

}  // namespace host
