// Libraries that the library loads at run time, such as the networks.
#include "morza/runtime/shared_library.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMode = RTLD_NOW | RTLD_GLOBAL;

// `name` in the folder of the object that holds this code, or false when that has no folder or the
// path would not fit.
bool BesideThisLibrary(const char* name, char (&path)[PATH_MAX]) {
  Dl_info info;
  static const char kHere = 0;
  if (dladdr(&kHere, &info) == 0 || !info.dli_fname) return false;
  const char* slash = std::strrchr(info.dli_fname, '/');
  if (!slash) return false;
  const int folder = static_cast<int>(slash - info.dli_fname);
  const int written = std::snprintf(path, sizeof path, "%.*s/%s", folder, info.dli_fname, name);
  return written > 0 && static_cast<size_t>(written) < sizeof path;
}

}  // namespace

bool bv::SharedLibrary::Open(const char* name) {
  handle_ = dlopen(name, kMode);
  char path[PATH_MAX];
  if (!handle_ && !std::strchr(name, '/') && BesideThisLibrary(name, path) &&
      access(path, F_OK) == 0) {
    // The file's own reason, should it not load, says more than that the search found nothing.
    handle_ = dlopen(path, kMode);
  }
  // A lookup before the one that succeeded leaves no reason behind.
  if (handle_) dlerror();
  return handle_ != nullptr;
}
