#include "platform/host/plugin.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/host/error.h"

namespace host {
namespace {

void* Load() {
  void* library = dlopen("libtelvo_morza.so", RTLD_NOW);
  if (library) return library;
  const std::string_view error = dlerror();
  // The loader goes on searching when it lacks the memory to take a file that it found, and then
  // says that it found none.
  Fail("cannot load the library: ", error,
       error.ends_with(std::strerror(ENOENT))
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
