// How the adapter calls the runtime.
#pragma once

#include <cstdint>

#include "morza/runtime/log.h"
#include "morza/runtime/shared_library.h"
#include "morza/runtime/status.h"
#include "platform/include/kavi.h"
#include "platform/include/tavos.h"

// Calls an entry of the runtime, which the messages name by the expression that selects it.
#define BV_KAVI_RUN(fptr, ...) ::bv::kavi::run_kavi_fptr(#fptr, fptr, __VA_ARGS__)

namespace bv::kavi {

// The runtime's entry points, all null while its library is not loaded.
struct kavi_fptrs_t {
  decltype(kavi_provider_t::get_api_version) get_api_version;
  decltype(kavi_provider_t::context_create_from_binary) context_create_from_binary;
  decltype(kavi_provider_t::context_free) context_free;
  decltype(kavi_provider_t::graph_retrieve) graph_retrieve;
  decltype(kavi_provider_t::graph_execute) graph_execute;
  decltype(kavi_provider_t::backend_create) backend_create;
  decltype(kavi_provider_t::backend_free) backend_free;
  decltype(kavi_provider_t::log_create) log_create;
  decltype(kavi_provider_t::log_free) log_free;
};

// The mutex guards every change. The table changes only while there is no user, so users read it
// without the mutex.
struct static_ctx_t {
  tavos_mutex_t mutex;
  uint32_t users;
  kavi_fptrs_t kavi_fptrs;
  SharedLibrary backend_lib;
};

extern static_ctx_t static_ctx;

// Logs a failure in full and gives its low 32 bits, or BV_FAILED where those would read as success.
template <class Function, class... Args>
int run_kavi_fptr(const char* name, Function* function, Args... args) {
  BV_REQUIRE(function, BV_FAILED, "Failed to run %s, null function pointer\n", name);
  const kavi_result_t result = function(args...);
  if (result == KAVI_SUCCESS) return BV_OK;
  BV_LOG_ERROR("Failed to run %s, ret: %llu\n", name, result);
  const auto low_word = static_cast<int32_t>(result);
  return low_word == BV_OK ? BV_FAILED : low_word;
}

}  // namespace bv::kavi
