// For tests of the libraries that are loaded by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace test {

// While it is open, a library also answers to its soname, in place of any file of that name.
class Library {
 public:
  explicit Library(const char* name) : handle_(dlopen(name, RTLD_NOW)) {
    EXPECT_TRUE(handle_) << dlerror();
  }
  Library(const Library&) = delete;
  ~Library() { dlclose(handle_); }

  template <class T>
  T* Find(const char* name) const {
    return reinterpret_cast<T*>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

inline bool IsLoaded(const char* name) {
  void* library = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library;
}

// Returns the result of `call`, to which every library that is not yet loaded is missing, since it
// can open no file.
template <class Call>
int WithoutLibraries(Call call) {
  rlimit usual;
  EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &usual), 0);
  const rlimit none = {0, usual.rlim_max};
  setrlimit(RLIMIT_NOFILE, &none);
  const int result = call();
  setrlimit(RLIMIT_NOFILE, &usual);
  return result;
}

}  // namespace test
