// The runtime's entry points: its objects, and the checks that stand before the operations.
#include <algorithm>
#include <cstring>
#include <span>

#include "morza/runtime/heap.h"
#include "platform/kavi_backend/operations.h"
#include "platform/kavi_backend/results.h"
#include "platform/kavi_backend/worker_pool.h"
#include "platform/os/control.h"

namespace kavi {
namespace {

using standin::Call;
using standin::Fails;

// Keeps a tensor's size, and every offset in it, within 31 bits.
constexpr uint32_t kMaxSide = 8192;

// A log or a backend. Neither has state here, but each is a heap block, so that a leak shows.
kavi_result_t CreateObject(Call call, kavi_handle_t* object) {
  // This comes before the argument checks, so a call that is told to fail returns kFailedOnDemand
  // even when its arguments are bad.
  if (Fails(call)) return kFailedOnDemand;
  if (!object) return kInvalidArgument;
  *object = bv::HeapAlloc(1);
  // If the allocation fails, the caller's handle has already been set to null.
  return *object ? KAVI_SUCCESS : kNoResources;
}

// Frees logs and backends directly, and contexts by way of FreeContext. A null handle is reported
// as kInvalidArgument.
kavi_result_t FreeObject(kavi_handle_t object) {
  bv::HeapFree(object);
  return object ? KAVI_SUCCESS : kInvalidArgument;
}

kavi_result_t CreateLog(const void* /*callback*/, uint32_t /*level*/, kavi_handle_t* log) {
  return CreateObject(Call::kKaviLog, log);
}

// The log handle is not kept, so a backend does not depend on how long its log lives.
kavi_result_t CreateBackend(kavi_handle_t /*log*/, const void*, kavi_handle_t* backend) {
  return CreateObject(Call::kKaviBackend, backend);
}

kavi_result_t GetApiVersion(kavi_version_t* version) {
  if (!version) return kInvalidArgument;
  *version = {1, 0, 0};
  return KAVI_SUCCESS;
}

// A context is a heap copy of its serialized form: this header, and the graphs behind it.
std::span<Graph> GraphsOf(kavi_handle_t context) {
  // Graph i starts at byte 8 + 732 × i of the block. The count is taken on trust here, so
  // CreateContext must first have matched it against the size.
  auto* header = static_cast<ContextHeader*>(context);
  return {reinterpret_cast<Graph*>(header + 1), header->num_graphs};
}

// CreateContext and FreeContext must get the same answer for a context, or acquiring and releasing
// the workers would not balance. A context takes them once, however many convolutions it holds.
bool NeedsWorkers(kavi_handle_t context) {
  const std::span graphs = GraphsOf(context);
  return std::any_of(graphs.begin(), graphs.end(),
                     [](const Graph& graph) { return graph.operation == Operation::kConvolution; });
}

bool IsWellFormed(const Graph& graph) {
  // The terminator must lie within the 32 bytes, because RetrieveGraph runs strcmp on the name.
  if (!std::memchr(graph.name, '\0', sizeof graph.name)) return false;
  if (graph.operation == Operation::kConvolution) return IsValid(graph.convolution);
  return graph.operation == Operation::kBlocking && IsValid(graph.blocking);
}

bool HasWellFormedHeader(const void* binary, uint64_t size) {
  ContextHeader header;
  if (size < sizeof header) return false;
  // Copied out because the caller's bytes need not be aligned for a ContextHeader.
  std::memcpy(&header, binary, sizeof header);
  // The size must match exactly: two graphs take 8 + 2 × 732 = 1472 bytes. The 64-bit product
  // cannot wrap for any 32-bit count.
  return header.magic == kContextMagic && header.num_graphs > 0 &&
         size == sizeof header + uint64_t{header.num_graphs} * sizeof(Graph);
}

kavi_result_t CreateContext(kavi_handle_t backend, const void*, const void*, const void* binary,
                            uint64_t size, kavi_handle_t* context, const void*) {
  if (Fails(Call::kKaviContext)) return kFailedOnDemand;
  if (!backend || !binary || !context) return kInvalidArgument;
  if (!HasWellFormedHeader(binary, size)) return kMalformedContext;

  bv::HeapPtr<void> copy(bv::HeapAlloc(size));
  if (!copy) return kNoResources;
  std::memcpy(copy.get(), binary, size);
  const std::span graphs = GraphsOf(copy.get());
  if (!std::all_of(graphs.begin(), graphs.end(), IsWellFormed)) return kMalformedContext;
  // Acquiring the workers is the last step that can fail, so no error path has to release them.
  // Until then, an early return leaves `copy` to free the block.
  if (NeedsWorkers(copy.get()) && !AcquireWorkers()) return kNoResources;
  *context = copy.release();
  return KAVI_SUCCESS;
}

kavi_result_t FreeContext(kavi_handle_t context, const void*) {
  // Must come before the block is freed, since NeedsWorkers reads the graphs in it.
  if (context && NeedsWorkers(context)) ReleaseWorkers();
  return FreeObject(context);
}

kavi_result_t RetrieveGraph(kavi_handle_t context, const char* name, kavi_handle_t* found) {
  if (Fails(Call::kKaviRetrieve)) return kFailedOnDemand;
  if (!context || !name || !found) return kInvalidArgument;
  // The handle found points into the context's own block, so it is valid only until FreeContext
  // and is not freed by itself. Of graphs with equal names, the first is found.
  for (Graph& graph : GraphsOf(context)) {
    if (std::strcmp(graph.name, name) != 0) continue;
    *found = &graph;
    return KAVI_SUCCESS;
  }
  return kNoSuchGraph;
}

// False unless the record holds one picture of bytes, with as many as its dimensions say.
bool ReadTensor(const kavi_tensor_t& record, Tensor* tensor) {
  if (record.type != KAVI_ELEMENT_8 || record.memory != KAVI_MEMORY_PLAIN || !record.data ||
      record.rank != kTensorRank || !record.dims || record.dims[0] != 1) {
    return false;
  }
  const Shape shape = {record.dims[1], record.dims[2], record.dims[3]};
  *tensor = {shape, static_cast<uint8_t*>(record.data)};
  // The sides are checked first: with both at most 8192, their product is at most 2^26, and times
  // any 32-bit depth it still fits 64 bits.
  return std::max(shape.height, shape.width) <= kMaxSide &&
         uint64_t{shape.height} * shape.width * shape.depth == record.num_elements;
}

kavi_result_t ExecuteGraph(kavi_handle_t handle, const kavi_tensor_t* inputs, uint32_t num_inputs,
                           kavi_tensor_t* outputs, uint32_t num_outputs, const void*, const void*) {
  if (Fails(Call::kKaviExecute)) return kFailedOnDemand;
  if (!handle || !inputs || !outputs) return kInvalidArgument;
  Tensor in, out;
  if (num_inputs != 1 || num_outputs != 1 || !ReadTensor(*inputs, &in) ||
      !ReadTensor(*outputs, &out) || in.shape.depth != kInputDepth) {
    return kTensorMismatch;
  }
  const Graph& graph = *static_cast<const Graph*>(handle);
  // IsWellFormed admitted only two operations, so anything but a convolution is a blocking graph.
  // The output's shape is checked in Run, which knows what the operation produces.
  const bool ran = graph.operation == Operation::kConvolution ? Run(graph.convolution, in, out)
                                                              : Run(graph.blocking, in, out);
  return ran ? KAVI_SUCCESS : kTensorMismatch;
}

constexpr kavi_provider_t kProvider = {
    .backend_create = CreateBackend,
    .get_api_version = GetApiVersion,
    .backend_free = FreeObject,
    .context_create_from_binary = CreateContext,
    .context_free = FreeContext,
    .graph_retrieve = RetrieveGraph,
    .graph_execute = ExecuteGraph,
    .log_create = CreateLog,
    .log_free = FreeObject,
};
// Callers receive pointers to these constants, which last as long as the library is loaded and are
// not theirs to free.
constexpr const kavi_provider_t* kProviders[] = {&kProvider};

}  // namespace
}  // namespace kavi

kavi_result_t KaviInterface_getProviders(const kavi_provider_t* const** providers,
                                         uint32_t* count) {
  if (standin::Fails(standin::Call::kKaviProviders)) return kavi::kFailedOnDemand;
  if (!providers || !count) return kavi::kInvalidArgument;
  *providers = kavi::kProviders;
  *count = std::size(kavi::kProviders);
  return KAVI_SUCCESS;
}
