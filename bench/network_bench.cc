// The graphs of the network libraries, through the runtime adapter.
#include <dlfcn.h>

#include <span>

#include "bench/measure.h"
#include "morza/kavi/kavi.h"
#include "platform/include/super_res_networks.h"
#include "platform/include/vqa_networks.h"

// The declaration in the header is used only for its type, so the program need not link to the
// function. The name is looked up in the opened library and called at once without arguments.
#define CALL(library, function) reinterpret_cast<decltype(&function)>(dlsym(library, #function))()

namespace {

// Over random bytes.
struct Tensor : image_tensor_t {
  // Allocates one dense run of bytes for the last three dimensions; with alignments of 1 nothing
  // is padded. The leading dimension is not used. The image tensor is the base class, so a
  // Tensor's address can be passed to the runtime directly.
  explicit Tensor(const kavi_tensor_t& info)
      : bytes(info.dims[1] * info.dims[2] * info.dims[3], 1) {
    desc = {.shape = {info.dims[1], info.dims[2], info.dims[3]},
            .bpp = {1, 1},
            .layout = {.stride_align = 1, .plane_align = 1}};
    buf = {bytes.data(), bytes.desc()->width};
    image_tensor_init(this, &desc, &buf);
  }

  bench::Plane bytes;
};

void MeasureGraph(benchmark::State& state, const bv_kavi_module_desc_t& desc, const char* graph,
                  double limit) {
  bv_kavi_handle_t handle;
  if (bv_kavi_init(&handle) != BV_OK) bench::Fail("No runtime.");
  bv_kavi_module_t module;
  const int loaded = bv_kavi_load_module(&handle, &desc, &module);
  // Takes the first input and the first output of the module, which matches the counts of 1 passed
  // below.
  const Tensor in(*desc.in_tensors), out(*desc.out_tensors);
  bench::Measure(state, bench::kUhdPlaneBytes, limit,
                 [&] { return bv_kavi_module_process(&module, graph, &in, 1, &out, 1); });
  // A module is unloaded only if it was loaded, and before the runtime that holds it is destroyed.
  if (loaded == BV_OK) bv_kavi_unload_module(&module);
  bv_kavi_destroy(&handle);
}

// The tiers come smallest first, and a twin costs the same.
void SuperResNetwork(benchmark::State& state, uint32_t num, uint32_t den, uint32_t width,
                     uint32_t height, double limit) {
  void* library = dlopen(SUPER_RES_NETWORKS_LIB_NAME, RTLD_NOW);
  if (!library) bench::Fail(dlerror());
  for (const auto& desc : std::span(CALL(library, super_res_networks_get_nn_module_desc_grp),
                                    CALL(library, super_res_networks_get_num_nn_modules))) {
    // With the smallest tier first, the first that fits is the tightest, and the loop stops there.
    if (desc.scale_num == num && desc.scale_denom == den && desc.max_in_width >= width &&
        desc.max_in_height >= height) {
      MeasureGraph(state, desc.module, desc.graph_name, limit);
      break;
    }
  }
  // The descriptors live in the library, so it may be closed only after MeasureGraph has returned.
  dlclose(library);
}
BENCHMARK_CAPTURE(SuperResNetwork, 1080p_by2, 2, 1, 1920, 1080, 6);
BENCHMARK_CAPTURE(SuperResNetwork, 720p_by3, 3, 1, 1280, 720, bench::kNoLimit);
BENCHMARK_CAPTURE(SuperResNetwork, 1080p_by3_2, 3, 2, 1920, 1080, bench::kNoLimit);

void VqaNetwork(benchmark::State& state) {
  void* library = dlopen(VQA_NETWORKS_LIB_NAME, RTLD_NOW);
  if (!library) bench::Fail(dlerror());
  // The description belongs to the library too, and is read before the library is closed.
  const vqa_network_desc_t* network = CALL(library, get_network);
  MeasureGraph(state, *network->module_desc, network->graph_name, bench::kNoLimit);
  dlclose(library);
}
BENCHMARK(VqaNetwork);

}  // namespace
