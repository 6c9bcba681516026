// The adapter to the kavi neural-network runtime.
//
// An int result is BV_OK, BV_FAILED for what the adapter itself finds, or else the low 32 bits of
// the runtime's result. Init and destroy may be called from any thread. All else takes no lock, and
// may be called only while some user is between its init and its destroy.
#pragma once

#include <cstdint>

#include "morza/image/tensor.h"
#include "morza/runtime/status.h"
#include "platform/include/export.h"
#include "platform/include/kavi.h"

constexpr uint32_t BV_KAVI_MAX_RANK = 4;

// One user of the runtime. It owns its backend and log from init to destroy.
struct bv_kavi_handle_t {
  uint32_t reserved;
  kavi_handle_t system_context;  // Never created.
  kavi_handle_t backend;
  kavi_handle_t log;
};

// A copy of a published tensor description. `tensor.dims` points at `dims`.
struct bv_kavi_tensor_info_t {
  kavi_tensor_t tensor;
  uint32_t dims[BV_KAVI_MAX_RANK];
};

struct bv_kavi_tensors_info_t {
  bv_kavi_tensor_info_t* infos;
  uint32_t count;
};

// A model. It owns its context and both lists from load to unload.
struct bv_kavi_module_t {
  kavi_handle_t context;
  bv_kavi_tensors_info_t in_info;
  bv_kavi_tensors_info_t out_info;
  uint32_t reserved;
};

extern "C" {

// Counts a user. The first loads the runtime's library. A failure leaves nothing behind.
MORZA_API int bv_kavi_init(bv_kavi_handle_t* handle);
// Once for each successful init. The last user unloads the library. Ignores null.
MORZA_API void bv_kavi_destroy(bv_kavi_handle_t* handle);

// `handle` is not read.
MORZA_API int bv_kavi_get_version(bv_kavi_handle_t* handle, kavi_version_t* version);

// The model must describe at least one input and one output. A failure leaves `module` empty.
MORZA_API int bv_kavi_load_module(bv_kavi_handle_t* handle, const bv_kavi_module_desc_t* desc,
                                  bv_kavi_module_t* module);
// Frees the context and empties both lists, which leaves the module as a failed load does: a second
// unload does nothing. Ignores null.
MORZA_API void bv_kavi_unload_module(bv_kavi_module_t* module);

// Runs the named graph, without allocating. Each tensor must be tightly packed and have the number
// and size of elements that the model describes. The module is not changed.
MORZA_API int bv_kavi_module_process(bv_kavi_module_t* module, const char* graph_name,
                                     const image_tensor_t* inputs, uint32_t num_inputs,
                                     const image_tensor_t* outputs, uint32_t num_outputs);

}  // extern "C"
