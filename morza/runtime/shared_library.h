#pragma once

#include <dlfcn.h>

#include <utility>

namespace bv {

// A library that is loaded by name. It has no destructor, so that process-wide state can hold one.
class SharedLibrary {
 public:
  // Takes the library that the loader finds by `name`, which may be one already loaded, else the
  // one of that name in the folder of the library that holds this code. The loader's search comes
  // first, so that LD_LIBRARY_PATH can name another build; the folder serves a loader that another
  // library intercepts, as a sanitizer's does, and that no longer searches this library's run path.
  bool Open(const char* name);

  // Stores the entry point's address, or null when the library lacks it.
  template <class Function>
  bool Find(const char* name, Function*& entry) const {
    entry = reinterpret_cast<Function*>(dlsym(handle_, name));
    return entry != nullptr;
  }

  // Succeeds when nothing is open. Even a failure leaves the object closed.
  bool Close() { return !handle_ || dlclose(std::exchange(handle_, nullptr)) == 0; }

  // Why this thread's last call failed, or an empty text. It can be had once.
  static const char* TakeError() {
    const char* text = dlerror();
    return text ? text : "";
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace bv
