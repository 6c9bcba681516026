/*
 * Holds one runtime handle, one network library and one array of loaded models for the process,
 * with a user count for the handle and another for the models. Joining and leaving change these
 * under one lock, so creation and release cannot overlap. Loading needs the runtime handle, so a
 * stage joins the runtime before the models and leaves them in the reverse order. A stage then
 * picks a model by index with Choose, and passes that index to Desc and process_main.
 */
#include "morza/super_res/super_res_nn_models.h"

#include <span>
#include <utility>

#include "morza/engine/network_runtime.h"
#include "morza/runtime/heap.h"
#include "morza/runtime/rollback.h"
#include "morza/super_res/super_res_checks.h"

namespace bv::super_res::models {
namespace {

// An index means the same model in `descs` and in `modules`, so both have to keep the library's
// order.
struct super_res_nn_shared_ctx_t : NetworkRuntime {
  std::span<const super_res_nn_module_desc_t> descs;  // The network library's.
  bv_kavi_module_t* modules = nullptr;                // Owned; one for each descriptor.
};

constinit super_res_nn_shared_ctx_t shared;

int init_main() {
  BV_TRY(bv_kavi_init(&shared.kavi_handle), "%s: Failed to initialize Kavi handle\n");
  return SUPER_RES_OK;
}

template <class Function>
bool FindEntry(const char* name, Function*& entry) {
  if (shared.library.Find(name, entry)) return true;
  if (const char* error = SharedLibrary::TakeError(); *error) {
    BV_LOG_ERROR("Unable to access symbol [%s]. Error: %s", name, error);
  } else {
    BV_LOG_ERROR("Unable to access symbol [%s].", name);
  }
  return false;
}

// A failure after the library is open leaves it open here. The rollback in load_modules closes it.
int load_nn_modules_desc_grp() {
  BV_REQUIRE(shared.library.Open(SUPER_RES_NETWORKS_LIB_NAME), SUPER_RES_FAILED,
             "%s: Failed to load networks lib %s, dlerror(): %s\n", __func__,
             SUPER_RES_NETWORKS_LIB_NAME, SharedLibrary::TakeError());
  decltype(&super_res_networks_get_nn_module_desc_grp) get_descs;
  decltype(&super_res_networks_get_num_nn_modules) get_count;
  decltype(&super_res_networks_get_api_version) get_version;
  if (!FindEntry("super_res_networks_get_nn_module_desc_grp", get_descs) ||
      !FindEntry("super_res_networks_get_num_nn_modules", get_count) ||
      !FindEntry("super_res_networks_get_api_version", get_version)) {
    return SUPER_RES_FAILED;
  }
  // The version is compared before the descriptors are fetched, so records of another API version
  // are not read.
  BV_REQUIRE(get_version() == SUPER_RES_NETWORKS_API_VERSION, SUPER_RES_FAILED,
             "%s: Incompatible API version for networks lib\n", __func__);

  const super_res_nn_module_desc_t* descs = get_descs();
  const uint32_t count = get_count();
  // A null table with a count of 0 passes. Loading then succeeds with no models, and Choose finds
  // nothing.
  BV_REQUIRE(descs || count == 0, SUPER_RES_FAILED,
             "%s: Invalid network descriptor configuration\n", __func__);
  shared.descs = {descs, count};
  return SUPER_RES_OK;
}

void unload_modules_desc_grp() {
  // The descriptors belong to the library, so the span is emptied before the library is closed and
  // cannot dangle.
  shared.descs = {};
  BV_REQUIRE(shared.library.Close(), , "%s: Failed to close networks lib, dlerror(): %s\n",
             __func__, SharedLibrary::TakeError());
}

// Unloads the first `count` models, and closes the library.
void unload_modules(size_t count) {
  // This must come before the library is closed, because the log line reads a name out of its
  // descriptors.
  for (size_t i = 0; i < count; ++i) {
    bv_kavi_unload_module(&shared.modules[i]);
    BV_LOG_INFO("%s: Unloaded module %s\n", __func__, shared.descs[i].graph_name);
  }
  HeapFree(std::exchange(shared.modules, nullptr));
  unload_modules_desc_grp();
}

int load_modules() {
  size_t loaded = 0;
  // The lambda holds `loaded` by reference and so sees its value at the moment of failure. If the
  // third of five models fails, `loaded` is 2 and just the first two are unloaded.
  Rollback unload([&] { unload_modules(loaded); });
  if (int rc = load_nn_modules_desc_grp()) return rc;
  if (!shared.descs.empty()) {
    shared.modules = HeapArray<bv_kavi_module_t>(shared.descs.size());
    BV_REQUIRE(shared.modules, SUPER_RES_FAILED, "%s: Failed to allocate KAVI module group\n",
               __func__);
  }
  for (const super_res_nn_module_desc_t& desc : shared.descs) {
    // One model that is too large fails the whole load, and does not merely drop out of the
    // choice.
    BV_REQUIRE(desc.max_in_width <= kMaxInputSide && desc.max_in_height <= kMaxInputSide,
               SUPER_RES_FAILED,
               "%s: Failed to load model %s, resolution larger than maximum allowed\n", __func__,
               desc.graph_name);
    bv_kavi_module_t& module = shared.modules[loaded];
    const int rc = bv_kavi_load_module(&shared.kavi_handle, &desc.module, &module);
    BV_REQUIRE(rc == BV_OK, rc, "%s: Failed to load model %s, ret: %d\n", __func__, desc.graph_name,
               rc);
    // Counted only after success, so the rollback does not unload a module that failed to load.
    ++loaded;
    BV_LOG_INFO("Loaded module %s, in_tensors: %lu out_tensors: %lu\n", desc.graph_name,
                module.in_info.count, module.out_info.count);
  }
  unload.Dismiss();
  return SUPER_RES_OK;
}

}  // namespace

int JoinRuntime() {
  const MutexLock loading(shared.lock);
  if (int rc = shared.init_users.Join([] { return init_main(); })) return rc;
  const kavi_version_t version = shared.Version();
  BV_LOG_INFO("Kavi Version: %lu.%lu.%lu\n", version.major, version.minor, version.patch);
  return SUPER_RES_OK;
}

void LeaveRuntime() {
  const MutexLock loading(shared.lock);
  shared.init_users.Leave([] { bv_kavi_destroy(&shared.kavi_handle); });
}

int JoinModels() {
  const MutexLock loading(shared.lock);
  return shared.module_users.Join([] { return load_modules(); });
}

void LeaveModels() {
  const MutexLock loading(shared.lock);
  // The size is passed by value before unload_modules empties the span.
  shared.module_users.Leave([] { unload_modules(shared.descs.size()); });
}

bool Serve(const super_res_nn_open_params_t& stream, uint32_t quality) {
  // Loading and unloading hold the same lock, so the answer rests on a complete set of models or
  // on none, not on a half-loaded one.
  const MutexLock loading(shared.lock);
  return Choose(stream, quality).has_value();
}

std::optional<uint32_t> Choose(const super_res_nn_open_params_t& stream, uint32_t quality) {
  scale_factor_t factor;
  if (get_scale_factor(stream.out_width, stream.out_height, stream.in_width, stream.in_height,
                       &factor) != SUPER_RES_OK) {
    return std::nullopt;
  }
  // Every other quality maps to 0. The match is exact, so the smoothed quality does not fall back
  // to a model without the flag.
  const uint32_t quality_3 = quality == SUPER_RES_QUALITY_SMOOTHED ? 1 : 0;
  std::optional<uint32_t> choice;
  uint32_t lowest_cost = UINT32_MAX;
  for (uint32_t i = 0; i < shared.descs.size(); ++i) {
    const super_res_nn_module_desc_t& desc = shared.descs[i];
    // The strict comparison of costs keeps the earliest of equals: costs of 7, 4 and 4 give index
    // 1.
    if (stream.in_width <= desc.max_in_width && stream.in_height <= desc.max_in_height &&
        factor == scale_factor_t{desc.scale_num, desc.scale_denom} && desc.quality_3 == quality_3 &&
        desc.cost < lowest_cost) {
      choice = i;
      lowest_cost = desc.cost;
    }
  }
  return choice;
}

// The index is not checked, and the reference is good only until the last user leaves the models.
const super_res_nn_module_desc_t& Desc(uint32_t index) { return shared.descs[index]; }

int process_main(uint32_t index, const image_tensor_t* in, const image_tensor_t* out,
                 nn_quant_params_t* quant) {
  bv_kavi_module_t& module = shared.modules[index];
  const char* graph_name = shared.descs[index].graph_name;
  const int rc = shared.Execute(&module, graph_name, in, out);
  BV_REQUIRE(rc == BV_OK, rc, "%s: Failed to process graph %s\n", __func__, graph_name);
  // Filled only after a successful run, from the first output tensor. A failure leaves `quant` as
  // it was.
  if (quant) {
    const kavi_tensor_t& output = module.out_info.infos[0].tensor;
    quant->scale = output.scale;
    quant->offset = output.offset;
  }
  return SUPER_RES_OK;
}

}  // namespace bv::super_res::models
