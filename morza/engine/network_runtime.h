// What all instances of one network stage share in a process.
#pragma once

#include <cstdint>

#include "morza/kavi/kavi.h"
#include "morza/runtime/bv_os.h"
#include "morza/runtime/function_ref.h"
#include "morza/runtime/shared_library.h"

namespace bv {

// Counts the users of something that the first of them creates and the last destroys.
class UserCount {
 public:
  // A failure of `create` is returned, and counts nobody.
  int Join(FunctionRef<int()> create) {
    const int rc = users_ == 0 ? create() : BV_OK;
    if (rc == BV_OK) ++users_;
    return rc;
  }

  void Leave(FunctionRef<void()> destroy) {
    if (users_ != 0 && --users_ == 0) destroy();
  }

 private:
  uint32_t users_ = 0;
};

// Each stage has one, in static storage. Its two locks are never held together.
struct NetworkRuntime {
  // All zeros if the runtime does not tell.
  kavi_version_t Version() {
    kavi_version_t version = {};
    bv_kavi_get_version(&kavi_handle, &version);
    return version;
  }

  // Runs a graph once no other of this stage is running, and returns the adapter's result.
  int Execute(bv_kavi_module_t* module, const char* graph_name, const image_tensor_t* in,
              const image_tensor_t* out) {
    const MutexLock executing(exec_lock);
    return bv_kavi_module_process(module, graph_name, in, 1, out, 1);
  }

  // Guards the fields after the locks, and the stage's models. A user may read without it what its
  // count keeps alive.
  tavos_mutex_t lock = TAVOS_MUTEX_INIT;
  tavos_mutex_t exec_lock = TAVOS_MUTEX_INIT;
  UserCount init_users;  // Of `kavi_handle`.
  UserCount module_users;
  bv_kavi_handle_t kavi_handle = {};
  SharedLibrary library;  // The one that holds the models.
};

}  // namespace bv
