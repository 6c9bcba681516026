/*
 * Ties the adapter's handles, tensors and modules to C++ scopes, so that a test which ends early
 * still releases what it took. A Model opens a user of its own, loads the module that a
 * description names and sizes its two tensors from the same description. Published supplies such a
 * description, which a test may alter before a Model loads it. Failed set-up steps are reported by
 * EXPECT, and the constructors carry on.
 */
#pragma once

#include "morza/kavi/kavi.h"
#include "platform/kavi_backend/context_format.h"
#include "platform/networks/byte_tensor.h"
#include "tests/support/fixtures.h"
#include "tests/support/library.h"

namespace test {

// A user of the runtime.
struct User : bv_kavi_handle_t {
  User() : bv_kavi_handle_t() { EXPECT_EQ(bv_kavi_init(this), BV_OK); }
  User(const User&) = delete;
  ~User() { bv_kavi_destroy(this); }
};

inline image_tensor_desc_t TightDesc(image_tensor_shape_t shape) {
  return {.shape = shape, .bpp = {1, 1}, .layout = {.stride_align = 1, .plane_align = 1}};
}

// A tensor over zeroed bytes of its own. A tight one ends with its heap block.
struct Tensor : image_tensor_t {
  explicit Tensor(const image_tensor_desc_t& description)
      : bytes(image_tensor_desc_get_recommended_buf_size(&description) - 1) {
    const image_tensor_buf_t buffer = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_EQ(image_tensor_init(this, &description, &buffer), BV_OK);
  }
  // Leaves out the leading 1: dims of {1, 12, 10, 4} make a tensor 12 high, 10 wide and 4 deep.
  explicit Tensor(const kavi_tensor_t& info)
      : Tensor(TightDesc({info.dims[1], info.dims[2], info.dims[3]})) {}
  // The base of a copy would still point into the bytes of the original.
  Tensor(const Tensor&) = delete;

  std::vector<uint8_t> bytes;
};

// A loaded model with its tensors.
struct Model {
  explicit Model(const bv_kavi_module_desc_t& desc) : in(*desc.in_tensors), out(*desc.out_tensors) {
    EXPECT_EQ(bv_kavi_load_module(&user, &desc, &module), BV_OK);
  }
  ~Model() { bv_kavi_unload_module(&module); }

  int Run(const char* graph) { return bv_kavi_module_process(&module, graph, &in, 1, &out, 1); }

  // Comes first, so that it is open before the module loads and closes after the destructor has
  // unloaded it.
  User user;
  bv_kavi_module_t module = {};
  Tensor in, out;
};

// A description for a test to vary. Its graph "conv" has weights of 0, and "blocking" comes second.
struct Published {
  explicit Published(uint32_t height = 12, uint32_t width = 10, uint32_t size = 5,
                     uint32_t stride = 1, uint32_t depth = 4)
      : in_dims{1, height, width, kavi::kInputDepth},
        out_dims{1, height / stride, width / stride, depth} {
    convolution() = {size, stride, depth};
  }
  Published(const Published&) = delete;

  kavi::Convolution& convolution() { return context.graphs[0].convolution; }
  kavi::Blocking& blocking() { return context.graphs[1].blocking; }

  kavi::SerializedContext<2> context = {
      .graphs = {
          {.name = "conv", .operation = kavi::Operation::kConvolution},
          {.name = "blocking", .operation = kavi::Operation::kBlocking, .blocking = {1, 2}}}};
  networks::Dims in_dims, out_dims;
  // The tensors refer to the dims above, and desc to the tensors and the context, so a change made
  // to these later still reaches the next load.
  kavi_tensor_t in = networks::ByteTensor(in_dims, 1);
  kavi_tensor_t out = networks::ByteTensor(out_dims, 0.25f, -7);
  bv_kavi_module_desc_t desc = {&context, sizeof context, &in, 1, &out, 1};
};

}  // namespace test
