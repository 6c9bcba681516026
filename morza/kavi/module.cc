// Loading a model, and running its graphs on image tensors.
#include <alloca.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

#include "morza/kavi/backend.h"
#include "morza/kavi/kavi.h"
#include "morza/runtime/heap.h"
#include "morza/runtime/rollback.h"

using bv::kavi::static_ctx;

namespace {

// Copies one description so that its dimensions no longer depend on the caller's memory. Only that
// pointer is redirected; whatever else the record points at is still shared with the original.
int fill_tensor_info(bv_kavi_tensor_info_t* info, const kavi_tensor_t& tensor) {
  BV_REQUIRE(tensor.encoding == KAVI_ENCODING_SCALE_OFFSET, BV_FAILED,
             "%s: Unsupported tensor encoding: %d\n", __func__, tensor.encoding);
  // Bounds the copy below, since `dims` has room for 4 entries: rank 4 fits and rank 5 is refused.
  BV_REQUIRE(tensor.rank <= BV_KAVI_MAX_RANK, BV_FAILED,
             "%s: Tensor rank %lu higher than max allowed rank %d\n", __func__, tensor.rank,
             BV_KAVI_MAX_RANK);
  BV_REQUIRE(tensor.dims || tensor.rank == 0, BV_FAILED, "%s: Received Null args\n", __func__);
  info->tensor = tensor;
  std::copy_n(tensor.dims, tensor.rank, info->dims);
  // From here the record points into itself, so it must stay at its address; a plain copy would go
  // on pointing at this one's `dims`.
  info->tensor.dims = info->dims;
  return BV_OK;
}

int tensors_info_init(bv_kavi_tensors_info_t* list, const kavi_tensor_t* tensors, uint32_t count) {
  BV_REQUIRE(tensors || count == 0, BV_FAILED, "%s: Received Null args\n", __func__);
  // A count of 0 gives a null pointer, which the next check refuses just as it does a failed
  // allocation. Until `release` this pointer owns the array, so a bad tensor half way frees it and
  // leaves `list` as it was.
  bv::HeapPtr<bv_kavi_tensor_info_t[]> infos(count ? bv::HeapArray<bv_kavi_tensor_info_t>(count)
                                                   : nullptr);
  BV_REQUIRE(infos, BV_FAILED, "%s: Failed to allocate tensors info, cnt: %lu\n", __func__, count);
  for (uint32_t i = 0; i < count; ++i) {
    BV_REQUIRE(fill_tensor_info(&infos[i], tensors[i]) == BV_OK, BV_FAILED,
               "%s: Failed to fill info for tensor %lu\n", __func__, i);
  }
  *list = {infos.release(), count};
  return BV_OK;
}

void FreeTensorInfos(bv_kavi_module_t* module) {
  bv::HeapFree(std::exchange(module->in_info, {}).infos);
  bv::HeapFree(std::exchange(module->out_info, {}).infos);
}

// Only the runtime's system library, which is never loaded, can find the tensors of a model that
// does not describe them.
int get_module_desc_detailed(const bv_kavi_module_desc_t& desc) {
  // One non-empty field is enough to pass. A description with inputs but no outputs is refused
  // later, by tensors_info_init.
  BV_REQUIRE(desc.in_tensors || desc.num_in || desc.out_tensors || desc.num_out, BV_FAILED,
             "%s: KAVI system library support must be enabled to fill tensor information\n",
             __func__);
  return BV_OK;
}

uint32_t Volume(const image_tensor_shape_t& shape) {
  return shape.height * shape.width * shape.depth;
}

// A type outside the list gives 0, which a tensor with a non-zero element size cannot match.
uint32_t ElementBytes(kavi_element_type_t type) {
  switch (type) {
    case KAVI_ELEMENT_8:
      return 1;
    case KAVI_ELEMENT_16:
      return 2;
    case KAVI_ELEMENT_32:
      return 4;
    case KAVI_ELEMENT_64:
      return 8;
  }
  return 0;
}

// Compares products, not shapes: 224 × 224 × 3 is 150528 elements and matches dimensions {1, 3,
// 224, 224} as well as {1, 224, 224, 3}, so the order of the axes is up to the caller. A rank of 0
// counts as one element.
bool check_volume_match(const image_tensor_t& tensor, const kavi_tensor_t& info) {
  const uint32_t volume = Volume(tensor.desc.shape);
  const uint32_t expected =
      std::accumulate(info.dims, info.dims + info.rank, uint32_t{1}, std::multiplies());
  BV_REQUIRE(volume == expected, false,
             "%s: Tensor volume %zu mismatches expected tensor volume %zu\n", __func__, volume,
             expected);
  return true;
}

bool check_bpp_match(const image_tensor_t& tensor, const kavi_tensor_t& info) {
  const image_bpp_t bpp = tensor.desc.bpp;
  const uint32_t expected = ElementBytes(info.type);
  BV_REQUIRE(bpp.num == expected, false,
             "%s: Tensor Bpp %lu does not match expected Kavi bpp %lu\n", __func__, bpp.num,
             expected);
  // The size is the fraction num/denom in bytes, so the numerator alone does not settle it: 2/3
  // would pass the check above for a 16-bit element.
  BV_REQUIRE(bpp.denom == 1, false, "%s: Fractional tensor bpp not supported with Kavi\n",
             __func__);
  return true;
}

// Whether the elements follow the first without a gap.
bool check_tensor_tp(const image_tensor_t& tensor) {
  image_plane_desc_t plane;
  image_tensor_desc_get_plane_desc(&tensor.desc, &plane);
  const uint64_t row_bytes = bv::ByteWidth(plane);
  const image_tensor_depth_layout_t layout = tensor.desc.layout.depth_layout;
  // An interleaved tensor has a single plane, so only its stride matters. A planar one also needs
  // each plane to start where the one before ends: 4 rows of 10 bytes need a plane size of 40. The
  // 64-bit row size keeps the product from wrapping.
  const bool planes_adjoin =
      layout != IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR || tensor.plane_size == plane.height * row_bytes;
  BV_REQUIRE(plane.stride == row_bytes && planes_adjoin, false,
             "%s: Tensor must be tightly packed\n", __func__);
  // The enum is a byte and can hold other values, which the planar test above lets through as if
  // they were interleaved.
  BV_REQUIRE(layout <= IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR, false, "%s: Unknown depth layout: %d\n",
             __func__, layout);
  return true;
}

int fill_tensor(const bv_kavi_tensors_info_t& list, const image_tensor_t* tensors, uint32_t count,
                kavi_tensor_t* records) {
  // Must come first, because `records` has room for exactly `list.count` entries.
  BV_REQUIRE(count == list.count, BV_FAILED,
             "%s: Number of received tensors %lu mismatches number of expected tensors %lu\n",
             __func__, count, list.count);
  for (uint32_t i = 0; i < count; ++i) {
    const image_tensor_t& tensor = tensors[i];
    const kavi_tensor_t& info = list.infos[i].tensor;
    if (!check_volume_match(tensor, info) || !check_bpp_match(tensor, info) ||
        !check_tensor_tp(tensor)) {
      BV_LOG_ERROR("%s: Provided tensor not compliant with info\n", __func__);
      BV_LOG_ERROR("%s: Failed to process tensor %lu\n", __func__, i);
      return BV_FAILED;
    }
    // The model's description supplies the type, rank and dimensions, and the tensor supplies the
    // memory. `dims` still points into the module's list, so the list must outlive the records.
    records[i] = info;
    records[i].memory = KAVI_MEMORY_PLAIN;
    // One pointer covers all planes, because check_tensor_tp has found them adjacent.
    records[i].data = image_tensor_get_plane_ptr(&tensor, 0);
    records[i].num_elements = Volume(tensor.desc.shape);
  }
  return BV_OK;
}

int run_graph_retrieve(kavi_handle_t context, const char* name, kavi_handle_t* graph) {
  return BV_KAVI_RUN(static_ctx.kavi_fptrs.graph_retrieve, context, name, graph);
}

int run_graph_execute(kavi_handle_t graph, const kavi_tensor_t* inputs, uint32_t num_inputs,
                      kavi_tensor_t* outputs, uint32_t num_outputs) {
  return BV_KAVI_RUN(static_ctx.kavi_fptrs.graph_execute, graph, inputs, num_inputs, outputs,
                     num_outputs, nullptr, nullptr);
}

}  // namespace

int bv_kavi_load_module(bv_kavi_handle_t* handle, const bv_kavi_module_desc_t* desc,
                        bv_kavi_module_t* module) {
  BV_REQUIRE(handle && desc && module, BV_FAILED, "%s: Received Null args\n", __func__);
  *module = {};
  if (int rc = get_module_desc_detailed(*desc)) return rc;

  // Frees whichever lists have been filled. The context is created last, so no failure can follow
  // its creation and there is none to free here; the field is only cleared.
  bv::Rollback empty_module([&] {
    FreeTensorInfos(module);
    module->context = nullptr;
  });
  if (int rc = tensors_info_init(&module->in_info, desc->in_tensors, desc->num_in)) return rc;
  if (int rc = tensors_info_init(&module->out_info, desc->out_tensors, desc->num_out)) return rc;
  const int rc = BV_KAVI_RUN(static_ctx.kavi_fptrs.context_create_from_binary, handle->backend,
                             nullptr, nullptr, desc->context_binary, desc->context_binary_size,
                             &module->context, nullptr);
  if (rc == BV_OK) empty_module.Dismiss();
  return rc;
}

void bv_kavi_unload_module(bv_kavi_module_t* module) {
  if (!module) return;
  // The module lets go of its context first, so that a second unload finds none and does nothing.
  if (kavi_handle_t context = std::exchange(module->context, nullptr)) {
    BV_KAVI_RUN(static_ctx.kavi_fptrs.context_free, context, nullptr);
  }
  FreeTensorInfos(module);
}

// All tensors are checked before the runtime is called, so a mismatch runs nothing. The graph is
// looked up by name on each call and not kept in the module.
int bv_kavi_module_process(bv_kavi_module_t* module, const char* graph_name,
                           const image_tensor_t* inputs, uint32_t num_inputs,
                           const image_tensor_t* outputs, uint32_t num_outputs) {
  BV_REQUIRE(module && graph_name && (inputs || num_inputs == 0) && (outputs || num_outputs == 0),
             BV_FAILED, "%s: Received Null args\n", __func__);
  // On the stack, since this runs for every frame. The model sets their number, not the caller.
  auto* in_records = static_cast<kavi_tensor_t*>(
      alloca(sizeof(kavi_tensor_t) * (module->in_info.count + module->out_info.count)));
  // With 2 inputs and 1 output, records 0 and 1 are the inputs and record 2 is the output.
  kavi_tensor_t* out_records = in_records + module->in_info.count;
  if (int rc = fill_tensor(module->in_info, inputs, num_inputs, in_records)) return rc;
  if (int rc = fill_tensor(module->out_info, outputs, num_outputs, out_records)) return rc;

  kavi_handle_t graph = nullptr;
  if (int rc = run_graph_retrieve(module->context, graph_name, &graph)) return rc;
  return run_graph_execute(graph, in_records, num_inputs, out_records, num_outputs);
}
