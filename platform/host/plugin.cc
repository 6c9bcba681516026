#include "platform/host/plugin.h"

#include <dlfcn.h>

#include "platform/host/error.h"

namespace host {
namespace {

void* Load() {
  void* library = dlopen("libtelvo_morza.so", RTLD_NOW);
  if (!library) Fail("cannot load the library: ", dlerror());
  return library;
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
