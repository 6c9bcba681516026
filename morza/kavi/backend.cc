// The runtime's library and its users.
#include "morza/kavi/backend.h"

#include <cstdio>

#include "morza/kavi/kavi.h"
#include "morza/runtime/bv_os.h"
#include "morza/runtime/rollback.h"

// Constant initialisation leaves the count at 0 and the table null before any code runs, so an
// init from another file's static constructor finds the mutex ready.
constinit bv::kavi::static_ctx_t bv::kavi::static_ctx = {.mutex = TAVOS_MUTEX_INIT};

using bv::SharedLibrary;
using bv::kavi::static_ctx;

namespace {

// Runs under the mutex with the library open. The entry it looks up hands back a list of
// providers, and the table copies the function pointers of the single one accepted.
int load_kavi_fptrs() {
  constexpr const char* kEntry = "KaviInterface_getProviders";
  decltype(&KaviInterface_getProviders) get_providers;
  if (!static_ctx.backend_lib.Find(kEntry, get_providers)) {
    if (const char* error = SharedLibrary::TakeError(); *error) {
      std::printf("Unable to access symbol [%s]. Error: %s", kEntry, error);
    } else {
      std::printf("Unable to access symbol [%s].", kEntry);
    }
    return BV_FAILED;
  }

  const kavi_provider_t* const* providers = nullptr;
  uint32_t count = 0;
  if (int rc = BV_KAVI_RUN(get_providers, &providers, &count)) return rc;
  // Also guards the read of providers[0] below: with a count of 0 there is no element to read.
  if (count != 1) {
    BV_LOG_ALWAYS("%s: Unexpected number of providers %d\n", __func__, count);
    return BV_FAILED;
  }

  const kavi_provider_t& provider = *providers[0];
  // An entry that the provider leaves null passes here and fails when it is called, where
  // run_kavi_fptr refuses a null pointer.
  static_ctx.kavi_fptrs = {.get_api_version = provider.get_api_version,
                           .context_create_from_binary = provider.context_create_from_binary,
                           .context_free = provider.context_free,
                           .graph_retrieve = provider.graph_retrieve,
                           .graph_execute = provider.graph_execute,
                           .backend_create = provider.backend_create,
                           .backend_free = provider.backend_free,
                           .log_create = provider.log_create,
                           .log_free = provider.log_free};
  return BV_OK;
}

// Empties the table first, so that it never points into a closed library.
bool CloseLibrary() {
  static_ctx.kavi_fptrs = {};
  return static_ctx.backend_lib.Close();
}

}  // namespace

int bv_kavi_init(bv_kavi_handle_t* handle) {
  BV_REQUIRE(handle, BV_FAILED, "%s: Received Null args\n", __func__);
  const bv::MutexLock lock(static_ctx.mutex);
  handle->log = nullptr;
  const bool first_user = static_ctx.users == 0;
  // Declared after the lock, so it runs before the mutex is released. The log goes first, since
  // its free function comes from the table that CloseLibrary empties. A later user's failure
  // leaves the library open for those already counted.
  bv::Rollback undo([&] {
    if (handle->log) BV_KAVI_RUN(static_ctx.kavi_fptrs.log_free, handle->log);
    handle->log = nullptr;
    if (first_user) CloseLibrary();
  });

  if (first_user) {
    BV_REQUIRE(static_ctx.backend_lib.Open(KAVI_BACKEND_LIB_NAME), BV_FAILED,
               "%s: Failed to load kavi lib %s, dlerror(): %s\n", __func__, KAVI_BACKEND_LIB_NAME,
               SharedLibrary::TakeError());
    const int rc = load_kavi_fptrs();
    BV_REQUIRE(rc == BV_OK, rc, "%s: Failed to load Kavi function pointers, ret: %d\n", __func__,
               rc);
  }
  int rc =
      BV_KAVI_RUN(static_ctx.kavi_fptrs.log_create, nullptr, KAVI_LOG_LEVEL_WARNING, &handle->log);
  if (rc != BV_OK) return rc;
  rc = BV_KAVI_RUN(static_ctx.kavi_fptrs.backend_create, handle->log, nullptr, &handle->backend);
  if (rc != BV_OK) return rc;

  undo.Dismiss();
  // Counted only once all steps have succeeded, so a failed init needs no matching destroy.
  ++static_ctx.users;
  return BV_OK;
}

void bv_kavi_destroy(bv_kavi_handle_t* handle) {
  if (!handle) return;
  const bv::MutexLock lock(static_ctx.mutex);
  // The backend was created with the log, so it is freed before the log.
  BV_KAVI_RUN(static_ctx.kavi_fptrs.backend_free, handle->backend);
  BV_KAVI_RUN(static_ctx.kavi_fptrs.log_free, handle->log);
  BV_REQUIRE(static_ctx.users > 0, , "%s: Invalid reference count\n", __func__);
  // With two users the first destroy leaves the count at 1 and the library open; the second brings
  // it to 0 and closes it.
  if (--static_ctx.users == 0 && !CloseLibrary()) {
    BV_LOG_ERROR("%s: Failed to close kavi library, dlerror(): %s\n", __func__,
                 SharedLibrary::TakeError());
  }
}

int bv_kavi_get_version(bv_kavi_handle_t* /*handle*/, kavi_version_t* version) {
  BV_REQUIRE(version, BV_FAILED, "%s: Received Null args\n", __func__);
  return BV_KAVI_RUN(static_ctx.kavi_fptrs.get_api_version, version);
}
