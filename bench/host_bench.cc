// morza-host from a file to the null device, by 2 in auto mode, with its start, reading and
// writing, and the most memory that it held.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "bench/measure.h"
#include "platform/synthetic/picture.h"

namespace {

constexpr uint32_t kFrames = 120;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A clean picture, on which auto mode takes the smoothing network: the slower one.
File MakeClip(uint32_t width, uint32_t height) {
  std::vector<uint8_t> frame = synthetic::Discs(width, height, /*seed=*/1).samples;
  frame.resize(frame.size() * 3 / 2, 128);
  File file(std::tmpfile(), std::fclose);
  if (!file) return file;
  std::fprintf(file.get(), "YUV4MPEG2 W%u H%u F30:1\n", width, height);
  for (uint32_t i = 0; i < kFrames; ++i) {
    std::fputs("FRAME\n", file.get());
    std::fwrite(frame.data(), 1, frame.size(), file.get());
  }
  std::fflush(file.get());
  return file;
}

// A child's peak resident size starts from that of the memory that it ran in before its exec: this
// process's, which posix_spawn shares. Handing the free heap back and then bringing the peak down
// to what is still resident leaves a few MB, below what the host holds at any size.
bool ResetPeakResidentSize() {
  malloc_trim(0);
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  return file && std::fputs("5", file) >= 0 && std::fclose(file) == 0;
}

// Raises `peak_kib` to the largest resident size of this run, in KiB.
int RunHost(std::FILE* clip, const char* layout, long& peak_kib) {
  if (!clip || lseek(fileno(clip), 0, SEEK_SET) != 0 || !ResetPeakResidentSize()) return BV_FAILED;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, fileno(clip), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* args[] = {MORZA_HOST, "--layout", layout, "-", "/dev/null", nullptr};
  pid_t pid;
  int status = posix_spawn(&pid, args[0], &files, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&files);
  rusage usage = {};
  if (status == 0) wait4(pid, &status, 0, &usage);
  peak_kib = std::max(peak_kib, usage.ru_maxrss);
  return status;
}

void Host(benchmark::State& state, uint32_t height, const char* layout, double limit) {
  const File clip = MakeClip(height * 16 / 9, height);
  long peak_kib = 0;
  const double seconds = bench::Measure(
      state, bench::kUhdPlaneBytes, limit, [&] { return RunHost(clip.get(), layout, peak_kib); },
      kFrames);
  state.counters["fps"] = 1 / seconds;
  state.counters["peak_MB"] = peak_kib * 1024 / 1e6;
}

void Settings(benchmark::internal::Benchmark* run) { run->UseRealTime()->Iterations(3); }

using bench::kNoLimit;
BENCHMARK_CAPTURE(Host, 360p, 360, "linear", kNoLimit)->Apply(Settings);
BENCHMARK_CAPTURE(Host, 540p, 540, "linear", kNoLimit)->Apply(Settings);
BENCHMARK_CAPTURE(Host, 720p, 720, "linear", kNoLimit)->Apply(Settings);
BENCHMARK_CAPTURE(Host, 1080p, 1080, "linear", 25)->Apply(Settings);
// The target for this one is 1.5 times the figure before it.
BENCHMARK_CAPTURE(Host, 1080p_mosa, 1080, "mosa", kNoLimit)->Apply(Settings);

}  // namespace
