#include "platform/host/plugin.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/host/error.h"

namespace host {
namespace {

constexpr const char kLibrary[] = "libtelvo_morza.so";

// The library in `folder`, which is relative to this program's own folder, or false when the
// program's path cannot be had or the path would not fit.
bool BesideThisProgram(const char* folder, char (&path)[PATH_MAX]) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof self) return false;
  self[length] = 0;
  const char* slash = std::strrchr(self, '/');
  if (!slash) return false;
  const int written = std::snprintf(path, sizeof path, "%.*s/%s/%s", static_cast<int>(slash - self),
                                    self, folder, kLibrary);
  return written > 0 && static_cast<size_t>(written) < sizeof path;
}

// The loader's search comes first, so that LD_LIBRARY_PATH can name another build. The folders of
// this program's run path follow, for a loader that a sanitizer intercepts and that searches no
// run path. The reason of the first failure is kept, unless the library was found there.
void* Load() {
  if (void* library = dlopen(kLibrary, RTLD_NOW)) return library;
  char error[512];
  std::snprintf(error, sizeof error, "%s", dlerror());
  for (const char* folder : {HOST_BUILT_LIBRARY_FOLDER, HOST_INSTALLED_LIBRARY_FOLDER}) {
    char path[PATH_MAX];
    if (!BesideThisProgram(folder, path) || access(path, F_OK) != 0) continue;
    if (void* library = dlopen(path, RTLD_NOW)) return library;
    std::snprintf(error, sizeof error, "%s", dlerror());
    break;
  }
  // The loader goes on searching when it lacks the memory to take a file that it found, and then
  // says that it found none.
  const std::string_view reason = error;
  Fail("cannot load the library: ", reason,
       reason.ends_with(std::strerror(ENOENT))
           ? "; memory that ran out while it was searched gives this message too (see ulimit -v)"
           : "");
}

}  // namespace

void* Plugin::Find(const char* name) {
  static void* const library = Load();
  void* entry = dlsym(library, name);
  if (!entry) Fail("the library has no entry point ", name);
  return entry;
}

std::vector<telvo_tuning_param_desc_t> Plugin::Tunables() const {
  uint32_t count = 0;
  get_num_tuning_params(&count);
  std::vector<telvo_tuning_param_desc_t> tunables(count);
  if (get_tuning_params(tunables.data(), count * sizeof tunables[0]) != TELVO_SVC_OK) {
    Fail("the library does not describe its tunables");
  }
  return tunables;
}

}  // namespace host
