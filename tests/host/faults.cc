// Preloaded into morza-host by its tests, to fail what the environment names:
//   HOST_FAULT_NEW=N        the Nth allocation through operator new in main, from 1, fails
//   HOST_FAULT_NEW_FROM=N   the same, and every one after it
//   HOST_FAULT_THREAD=N     the Nth pthread_create fails with EAGAIN
//   HOST_FAULT_EXECUTE=N    the stand-in's network runs fail after the first N
//   HOST_FAULT_COUNTS=FILE  at exit, FILE gets "NEWS THREADS": how many of each were made
//   HOST_SLOW_WRITES=MS     each write to a regular file waits MS milliseconds first
#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/include/export.h"
#include "platform/os/control.h"

namespace {

constexpr uint64_t kNever = 0;

uint64_t Ordered(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::strtoull(value, nullptr, 10) : kNever;
}

// Only the allocations of main are counted: those of the libraries' initialisers come before any
// code that could report them.
constinit std::atomic<bool> armed = false;
constinit std::atomic<uint64_t> news = 0;
constinit std::atomic<uint64_t> threads = 0;

void* Allocate(size_t size, size_t alignment) {
  static const uint64_t failing = Ordered("HOST_FAULT_NEW");
  static const uint64_t failing_from = Ordered("HOST_FAULT_NEW_FROM");
  if (armed) {
    const uint64_t count = ++news;
    if (count == failing || (failing_from != kNever && count >= failing_from)) return nullptr;
  }
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(size_t size, size_t alignment) {
  void* block = Allocate(size, alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

using Main = int (*)(int, char**, char**);
Main real_main;

int ArmedMain(int argc, char** argv, char** env) {
  armed = true;
  return real_main(argc, argv, env);
}

__attribute__((constructor)) void OrderStandInFaults() {
  if (const char* after = std::getenv("HOST_FAULT_EXECUTE")) {
    standin::Fail(standin::Call::kKaviExecute, std::strtoul(after, nullptr, 10));
  }
}

__attribute__((destructor)) void WriteCounts() {
  const char* path = std::getenv("HOST_FAULT_COUNTS");
  if (!path) return;
  if (std::FILE* file = std::fopen(path, "w")) {
    std::fprintf(file, "%llu %llu\n", static_cast<unsigned long long>(news.load()),
                 static_cast<unsigned long long>(threads.load()));
    std::fclose(file);
  }
}

}  // namespace

MORZA_API void* operator new(size_t size) { return AllocateOrThrow(size, 0); }
MORZA_API void* operator new[](size_t size) { return AllocateOrThrow(size, 0); }
MORZA_API void* operator new(size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
MORZA_API void* operator new[](size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
MORZA_API void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
MORZA_API void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
MORZA_API void* operator new(size_t size, std::align_val_t alignment,
                             const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(alignment));
}
MORZA_API void* operator new[](size_t size, std::align_val_t alignment,
                               const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(alignment));
}

// The C library's name for what calls main, which is how main is seen to start.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" MORZA_API int __libc_start_main(Main main, int argc, char** argv, void (*init)(),
                                           void (*fini)(), void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  real_main = main;
  return reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"))(ArmedMain, argc, argv, init,
                                                                        fini, rtld_fini, stack_end);
}

// The C library's header names the parameters with reserved identifiers.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" MORZA_API int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                        void* (*start)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  static const uint64_t failing = Ordered("HOST_FAULT_THREAD");
  if (++threads == failing) return EAGAIN;
  return create(thread, attr, start, arg);
}

// Stands for a slow disk, which the host does not wait for as it waits for a pipe.
extern "C" MORZA_API ssize_t write(int fd, const void* bytes, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto real_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  static const uint64_t milliseconds = Ordered("HOST_SLOW_WRITES");
  struct stat status;
  if (milliseconds != kNever && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    usleep(milliseconds * 1000);
  }
  return real_write(fd, bytes, count);
}
