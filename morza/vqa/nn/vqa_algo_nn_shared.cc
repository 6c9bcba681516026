// The calls that take and give back a context's share of the network.
#include "morza/vqa/nn/vqa_algo_nn_shared.h"

#include "morza/engine/stopwatch.h"
#include "morza/runtime/rollback.h"
#include "morza/vqa/nn/vqa_algo_nn.h"

using bv::SharedLibrary;

namespace {

// Initialised at compile time, so it is ready even for a context that is set up while other static
// objects are still being constructed. Every context points to this one object, and changes to it
// are made under the runtime's lock.
constinit vqa_nn_shared_state shared_state;

// May return with the library open and `network_desc` set. Cleaning up after a failure is left to
// the guard in StartRuntime.
int LoadVQANetworkLib(vqa_nn_shared_state& shared) {
  SharedLibrary& library = shared.runtime.library;
  BV_REQUIRE(library.Open(VQA_NETWORKS_LIB_NAME), VQA_ERR_RESOURCE,
             "%s: Failed to load kavi network lib %s, dlerror(): %s\n", __func__,
             VQA_NETWORKS_LIB_NAME, SharedLibrary::TakeError());
  // The pointer types come from the declarations in the header, so a changed signature there
  // carries over to the calls below.
  decltype(&get_network) network_entry = nullptr;
  BV_REQUIRE(library.Find("get_network", network_entry), VQA_ERR_RESOURCE,
             "%s: Failed to access symbol get_network, dlerror(): %s\n", __func__,
             SharedLibrary::TakeError());
  decltype(&get_api_version) version_entry = nullptr;
  BV_REQUIRE(library.Find("get_api_version", version_entry), VQA_ERR_RESOURCE,
             "%s: Failed to access symbol get_api_version, dlerror(): %s\n", __func__,
             SharedLibrary::TakeError());

  // Stored before the version is known, but not read until this function has succeeded:
  // StartRuntime returns first on a mismatch, and its guard clears the pointer again.
  shared.network_desc = network_entry();
  BV_REQUIRE(version_entry() == VQA_NETWORKS_API_VERSION, VQA_ERR_RESOURCE,
             "%s: Incompatible API version for networks lib\n", __func__);
  return VQA_OK;
}

// The descriptor belongs to the library, so the pointer must not outlive the close. This also runs
// after a load that stopped halfway, even one where the library did not open.
void UnloadVQANetworkLib(vqa_nn_shared_state& shared) {
  shared.runtime.library.Close();
  shared.network_desc = nullptr;
}

// Like the next, it reports every fault and not only the first.
bool CheckTensorInParams(const vqa_network_desc_t& network) {
  // The result is kept rather than returned at once, so a descriptor with a width of 0 and a bad
  // layout logs both faults.
  const bool has_shape = network.in_width != 0 && network.in_height != 0;
  if (!has_shape) BV_LOG_ERROR("%s: Invalid tensor shape configuration\n", __func__);
  BV_REQUIRE(network.in_depth_layout <= VQA_NETWORK_LAYOUT_PLANAR, false,
             "%s: Invalid tensor layout\n", __func__);
  return has_shape;
}

bool CheckTensorOutParams(const vqa_network_desc_t& network) {
  const bool has_shape =
      network.out_width != 0 && network.out_height != 0 && network.out_depth != 0;
  if (!has_shape) BV_LOG_ERROR("%s: Invalid tensor shape configuration\n", __func__);
  // Init derives the element size from this type and process passes it on in `quant`, so an
  // unknown value must not get past here. The comparison relies on FLOAT32 being the highest type.
  BV_REQUIRE(network.out_type <= NN_QUANT_TYPE_FLOAT32, false, "%s: Invalid tensor type\n",
             __func__);
  return has_shape;
}

// Also catches a library that returns no descriptor. The output is not examined once the input has
// failed.
bool CheckTensorParams(const vqa_network_desc_t* network) {
  if (CheckArgNotNull(network)) return false;
  BV_REQUIRE(CheckTensorInParams(*network), false,
             "%s: invalid tensor in params from loaded network: %s\n", __func__,
             network->graph_name);
  BV_REQUIRE(CheckTensorOutParams(*network), false,
             "%s: invalid tensor out params from loaded network: %s\n", __func__,
             network->graph_name);
  return true;
}

// This and the next are the first user's work, and log under the name of its call.
int StartRuntime(const char* caller, vqa_nn_shared_state& shared) {
  const bv::Stopwatch loading;
  // Set up before the load, so that each failing return below closes the library and clears the
  // descriptor.
  bv::Rollback unload([&] { UnloadVQANetworkLib(shared); });
  if (int rc = LoadVQANetworkLib(shared)) return rc;
  if (!CheckTensorParams(shared.network_desc)) return VQA_ERR_INVALID_CONFIG;
  BV_LOG_TIMING_AS(caller, loading, "vqa network lib load time");

  const bv::Stopwatch starting;
  BV_REQUIRE(bv_kavi_init(&shared.runtime.kavi_handle) == BV_OK, VQA_FAILED,
             "%s: Failed to initialize kavi handle\n", caller);
  BV_LOG_TIMING_AS(caller, starting, "kavi init time");
  // From here on the library stays until the last init user leaves, in vqa_algo_nn_destroy.
  unload.Dismiss();
  return VQA_OK;
}

// Needs the runtime's handle and the descriptor. Both are there, because a context must be an init
// user before it can become a module user.
int LoadModule(const char* caller, vqa_nn_shared_state& shared) {
  const bv::Stopwatch loading;
  BV_REQUIRE(bv_kavi_load_module(&shared.runtime.kavi_handle, shared.network_desc->module_desc,
                                 &shared.module) == BV_OK,
             VQA_FAILED, "%s: Failed to load kavi network module\n", caller);
  BV_LOG_TIMING_AS(caller, loading, "kavi module load time");
  return VQA_OK;
}

// The runtime takes no padding.
image_tensor_desc_t TightTensor(image_tensor_shape_t shape, uint32_t element_bytes, bool planar) {
  return {.shape = shape,
          .bpp = {element_bytes, 1},
          .layout = {.depth_layout = planar ? IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR
                                            : IMAGE_TENSOR_DEPTH_LAYOUT_INTERLEAVED,
                     .stride_align = 1,
                     .plane_align = 1}};
}

}  // namespace

// Must not be given a context that is still in use: the first assignment would forget its share,
// which could then never be given back. The state stays null until the last step, so destroying a
// context whose init failed does nothing.
int vqa_algo_nn_init(vqa_algo_nn_ctx_t* ctx) {
  if (CheckArgNotNull(ctx)) return VQA_ERR_NULL_ARG;
  *ctx = {.state = VQA_ALGO_STATE_NULL,
          .shared = &shared_state,
          .ctrls = {VQA_ALGO_NN_CTRLS_PLACEHOLDER}};

  bv::NetworkRuntime& runtime = ctx->shared->runtime;
  // Held to the end, so a second context waits until the first has finished starting the runtime,
  // and then finds the descriptor in place.
  const bv::MutexLock lock(runtime.lock);
  // Taken here because __func__ inside the lambda would name the lambda's own operator.
  const char* caller = __func__;
  if (int rc = runtime.init_users.Join([&] { return StartRuntime(caller, *ctx->shared); }))
    return rc;

  const vqa_network_desc_t& network = *ctx->shared->network_desc;
  // The shape is given height first. Input elements have one byte, whereas the size of an output
  // element follows from the network's output type.
  ctx->in_tensor.desc = TightTensor({network.in_height, network.in_width, network.in_depth}, 1,
                                    network.in_depth_layout == VQA_NETWORK_LAYOUT_PLANAR);
  ctx->out_tensor.desc = TightTensor({network.out_height, network.out_width, network.out_depth},
                                     bv::ElementBytes(network.out_type), /*planar=*/false);
  const kavi_version_t version = runtime.Version();
  BV_LOG_INFO("Kavi Version: %lu.%lu.%lu \n", version.major, version.minor, version.patch);
  ctx->state = VQA_ALGO_STATE_INIT;
  return VQA_OK;
}

// Steps down one state at a time: close turns opened into prepared, and unloading turns prepared
// into init. Each test therefore reads the state afresh, and an opened context passes through
// both.
void vqa_algo_nn_destroy(vqa_algo_nn_ctx_t* ctx) {
  // Such a context has no share, and must not give back that of another stream.
  if (!ctx || ctx->state == VQA_ALGO_STATE_NULL) return;
  if (ctx->state == VQA_ALGO_STATE_OPENED && vqa_algo_nn_close(ctx) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to close VQA NN session\n", __func__);
  }
  if (ctx->state == VQA_ALGO_STATE_PREPARED && vqa_algo_nn_unload_modules(ctx) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to unload kavi network modules\n", __func__);
  }

  bv::NetworkRuntime& runtime = ctx->shared->runtime;
  // Not taken any earlier, because vqa_algo_nn_unload_modules takes the same lock itself.
  const bv::MutexLock lock(runtime.lock);
  // Only the last user does this work, in the reverse order of StartRuntime: first the handle,
  // then the library.
  runtime.init_users.Leave([&] {
    bv_kavi_destroy(&runtime.kavi_handle);
    UnloadVQANetworkLib(*ctx->shared);
  });
  // Makes a second destroy harmless. Otherwise it would give back a share that belongs to another
  // stream.
  ctx->state = VQA_ALGO_STATE_NULL;
}

// With two contexts, the first call loads the module and the second just counts itself in. If the
// load fails, the state is still init and the call can be repeated.
int vqa_algo_nn_load_modules(vqa_algo_nn_ctx_t* ctx) {
  if (int rc = vqa::CheckCall(__func__, "load modules", ctx, vqa::Only(VQA_ALGO_STATE_INIT)))
    return rc;
  const bv::MutexLock lock(ctx->shared->runtime.lock);
  const char* caller = __func__;
  const auto load = [&] { return LoadModule(caller, *ctx->shared); };
  if (int rc = ctx->shared->runtime.module_users.Join(load)) return rc;
  ctx->state = VQA_ALGO_STATE_PREPARED;
  return VQA_OK;
}

int vqa_algo_nn_unload_modules(vqa_algo_nn_ctx_t* ctx) {
  if (int rc =
          vqa::CheckCall(__func__, "unload modules", ctx, vqa::Only(VQA_ALGO_STATE_PREPARED))) {
    return rc;
  }
  const bv::MutexLock lock(ctx->shared->runtime.lock);
  // Unloads only when no other context uses the module. The library and the handle stay, as this
  // context is still an init user.
  ctx->shared->runtime.module_users.Leave([&] { bv_kavi_unload_module(&ctx->shared->module); });
  ctx->state = VQA_ALGO_STATE_INIT;
  return VQA_OK;
}
