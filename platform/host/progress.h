#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/host/frame.h"

namespace host {

// Counts frames on standard error: live on a terminal, and in one line at the end.
class Progress {
 public:
  Progress() = default;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { EraseLine(); }

  void CountFrame() {
    ++frames_;
    if (live_) std::fprintf(stderr, "frame %zu, %.1f fps\033[K\r", frames_, FramesPerSecond());
  }

  void Finish(Size in, Size out) const {
    EraseLine();
    std::fprintf(stderr, "%zu frame%s, %ux%u -> %ux%u, %.1f fps\n", frames_,
                 frames_ == 1 ? "" : "s", in.width, in.height, out.width, out.height,
                 FramesPerSecond());
  }

 private:
  using Clock = std::chrono::steady_clock;

  double FramesPerSecond() const {
    return frames_ / std::chrono::duration<double>(Clock::now() - start_).count();
  }

  void EraseLine() const {
    if (live_) std::fputs("\033[K", stderr);
  }

  const bool live_ = isatty(STDERR_FILENO);
  const Clock::time_point start_ = Clock::now();
  size_t frames_ = 0;
};

}  // namespace host
