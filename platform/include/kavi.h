// The kavi neural-network runtime, a library that is loaded by name, and the form in which network
// libraries publish a model for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/include/export.h"
#include "platform/include/layout.h"

constexpr char KAVI_BACKEND_LIB_NAME[] = "libTelvoMorzaKaviBcu.so";

using kavi_result_t = uint64_t;
constexpr kavi_result_t KAVI_SUCCESS = 0;

// A log, backend, context or graph. Only the runtime looks inside.
using kavi_handle_t = void*;

constexpr uint32_t KAVI_LOG_LEVEL_WARNING = 2;

struct kavi_version_t {
  uint32_t major, minor, patch;
};

// The hexadecimal digits spell the width of an element in bits.
enum kavi_element_type_t : uint8_t {
  KAVI_ELEMENT_8 = 0x08,
  KAVI_ELEMENT_16 = 0x16,
  KAVI_ELEMENT_32 = 0x32,
  KAVI_ELEMENT_64 = 0x64,
};

// An element q stands for scale × (q + offset).
constexpr int32_t KAVI_ENCODING_SCALE_OFFSET = 0;
// The tensor's `data` is an address in the process.
constexpr uint32_t KAVI_MEMORY_PLAIN = 0;

// Describes a tensor and, in an execution, says where its elements lie, without gaps.
struct kavi_tensor_t {
  uint32_t reserved_0[5];
  kavi_element_type_t type;
  uint8_t reserved_1[7];
  int32_t encoding;
  float scale;
  int32_t offset;
  uint32_t reserved_2[3];
  uint32_t rank;
  const uint32_t* dims;  // `rank` of them, the outermost first.
  uint32_t memory;
  void* data;
  uint32_t num_elements;
  uint32_t reserved_3[5];
};
static_assert(offsetof(kavi_tensor_t, type) == 20 && offsetof(kavi_tensor_t, encoding) == 28 &&
              offsetof(kavi_tensor_t, scale) == 32 && offsetof(kavi_tensor_t, offset) == 36 &&
              offsetof(kavi_tensor_t, rank) == 52 && offsetof(kavi_tensor_t, dims) == 56);
BV_ASSERT_DEVICE_LAYOUT(offsetof(kavi_tensor_t, memory) == 60 &&
                        offsetof(kavi_tensor_t, data) == 64 &&
                        offsetof(kavi_tensor_t, num_elements) == 68 && sizeof(kavi_tensor_t) == 92);

// A model as a network library publishes it, valid while that library is open.
struct bv_kavi_module_desc_t {
  const void* context_binary;  // The serialized context.
  uint32_t context_binary_size;
  const kavi_tensor_t* in_tensors;
  uint32_t num_in;
  const kavi_tensor_t* out_tensors;
  uint32_t num_out;
};
BV_ASSERT_DEVICE_LAYOUT(sizeof(bv_kavi_module_desc_t) == 24);

// The runtime's entry points, each in its pointer-sized slot. The unnamed arguments are options
// that this system leaves null.
struct kavi_provider_t {
  const void* reserved_0[9];
  kavi_result_t (*backend_create)(kavi_handle_t log, const void*, kavi_handle_t* backend);
  const void* reserved_1[1];
  kavi_result_t (*get_api_version)(kavi_version_t* version);
  const void* reserved_2[4];
  kavi_result_t (*backend_free)(kavi_handle_t backend);
  const void* reserved_3[4];
  // The context keeps no reference to `binary`, and may outlive `backend`.
  kavi_result_t (*context_create_from_binary)(kavi_handle_t backend, const void*, const void*,
                                              const void* binary, uint64_t size,
                                              kavi_handle_t* context, const void*);
  kavi_result_t (*context_free)(kavi_handle_t context, const void*);
  const void* reserved_4[5];
  // The graph belongs to the context.
  kavi_result_t (*graph_retrieve)(kavi_handle_t context, const char* name, kavi_handle_t* graph);
  // Returns once every output is written. Any graphs may run at the same time.
  kavi_result_t (*graph_execute)(kavi_handle_t graph, const kavi_tensor_t* inputs,
                                 uint32_t num_inputs, kavi_tensor_t* outputs, uint32_t num_outputs,
                                 const void*, const void*);
  const void* reserved_5[3];
  kavi_result_t (*log_create)(const void*, uint32_t level, kavi_handle_t* log);
  const void* reserved_6[1];
  kavi_result_t (*log_free)(kavi_handle_t log);
};
BV_ASSERT_DEVICE_LAYOUT(offsetof(kavi_provider_t, backend_create) == 0x24 &&
                        offsetof(kavi_provider_t, get_api_version) == 0x2c &&
                        offsetof(kavi_provider_t, backend_free) == 0x40 &&
                        offsetof(kavi_provider_t, context_create_from_binary) == 0x54 &&
                        offsetof(kavi_provider_t, context_free) == 0x58 &&
                        offsetof(kavi_provider_t, graph_retrieve) == 0x70 &&
                        offsetof(kavi_provider_t, graph_execute) == 0x74 &&
                        offsetof(kavi_provider_t, log_create) == 0x84 &&
                        offsetof(kavi_provider_t, log_free) == 0x8c);

// The library's only entry: lends its list of providers.
extern "C" MORZA_API kavi_result_t
KaviInterface_getProviders(const kavi_provider_t* const** providers, uint32_t* count);
