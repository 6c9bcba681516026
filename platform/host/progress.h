#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "platform/host/frame.h"
#include "platform/host/stop.h"

namespace host {

// Counts frames on standard error: live on a terminal, and in one line at the end. A live count
// that the terminal does not take at once is dropped, as the next one takes its place.
class Progress {
 public:
  Progress() = default;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { EraseLine(); }

  void CountFrame() {
    ++frames_;
    if (!live_) return;
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "frame %zu, %.1f fps\033[K\r", frames_, FramesPerSecond());
    Tell({std::string_view(line, std::clamp<int>(length, 0, sizeof line - 1))}, 0);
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
    if (live_) Tell({"\033[K"}, 0);
  }

  const bool live_ = isatty(STDERR_FILENO);
  const Clock::time_point start_ = Clock::now();
  size_t frames_ = 0;
};

}  // namespace host
