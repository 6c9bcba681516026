// The records that cross the Vexcall transport between the application processor and the DSP.
#pragma once

#include <cstdint>

#include "morza/image/format.h"
#include "morza/image/tensor.h"
#include "platform/include/layout.h"

// Each gap is filled by a named reserved word, so both processors agree on every offset: six
// 4-byte words end at 24, where the 8-byte `address` starts.
struct rpc_buf_desc_t {
  int32_t fd;
  uint32_t offset;
  uint32_t size;
  uint32_t reserved0;
  uint32_t has_address;  // Not 0 when `address` is valid.
  uint32_t reserved1;
  alignas(8) uint64_t address;
  uint64_t opaque;
};
// Both ends must be built with this layout. A field that moves has to stop the build here, or one
// processor would read another field's bytes.
static_assert(sizeof(rpc_buf_desc_t) == 40 && offsetof(rpc_buf_desc_t, address) == 24);

// The one `address_selector` under which the address is valid.
constexpr uint32_t RPC_SELECT_ADDRESS = 0;

// As large as the first record, but without an offset and with `address` at 16, so neither can be
// read as the other. The validity word also has the opposite sense: in a zeroed record the address
// counts as valid here, and as absent in rpc_buf_desc_t.
struct rpc_buf_desc_v2_t {
  int32_t fd;
  uint32_t reserved0;
  uint32_t size;
  uint32_t reserved1;
  alignas(8) uint64_t address;
  uint64_t opaque;
  uint32_t address_selector;
  uint32_t reserved2;
};
static_assert(sizeof(rpc_buf_desc_v2_t) == 40 && offsetof(rpc_buf_desc_v2_t, address) == 16);

// A buffer whose address the transport translates.
struct rpc_buf_t {
  void* ptr;
  uint32_t size;
};
// Holds where a pointer has 4 bytes: 4 + 4 = 8. With 8-byte pointers the same struct takes 16.
BV_ASSERT_DEVICE_LAYOUT(sizeof(rpc_buf_t) == 8);

// These cross as the library holds them.
using rpc_image_bpp_t = image_bpp_t;
using rpc_image_plane_desc_t = image_plane_desc_t;
using rpc_image_fmt_desc_t = image_fmt_desc_t;
using rpc_image_tensor_shape_t = image_tensor_shape_t;
using rpc_image_tensor_padding_t = image_tensor_padding_t;
// A field added to one of the library's structs would change the record too, and fails here first.
static_assert(sizeof(rpc_image_bpp_t) == 8 && sizeof(rpc_image_plane_desc_t) == 24);
static_assert(sizeof(rpc_image_fmt_desc_t) == 112 && offsetof(rpc_image_fmt_desc_t, planes) == 12);

struct rpc_image_t {
  rpc_buf_desc_t buf_desc;
  rpc_image_fmt_desc_t fmt_desc;
};
static_assert(sizeof(rpc_image_t) == 152 && offsetof(rpc_image_t, fmt_desc) == 40);

struct rpc_image_v2_t {
  rpc_buf_desc_v2_t buf_desc;
  rpc_image_fmt_desc_t fmt_desc;
};
static_assert(sizeof(rpc_image_v2_t) == 152 && offsetof(rpc_image_v2_t, fmt_desc) == 40);

struct rpc_image_v3_t {
  rpc_image_fmt_desc_t fmt_desc;
  rpc_buf_t buf;
};
// The pointer comes last, so `fmt_desc` has the same offset for either pointer width: 112 + 8 =
// 120 on the device.
BV_ASSERT_DEVICE_LAYOUT(sizeof(rpc_image_v3_t) == 120 && offsetof(rpc_image_v3_t, buf) == 112);

struct rpc_image_tensor_layout_t {
  rpc_image_tensor_padding_t padding;
  uint32_t depth_layout;  // An image_tensor_depth_layout_t in the low byte.
  uint32_t stride_align;
  uint32_t plane_align;
  uint32_t stride;
  uint32_t scanlines;
};
static_assert(sizeof(rpc_image_tensor_layout_t) == 36);

struct rpc_image_tensor_desc_t {
  rpc_image_tensor_shape_t shape;
  rpc_image_bpp_t bpp;
  rpc_image_tensor_layout_t layout;
};
// Shape 12, bpp 8 and layout 36 make 56. Within the layout, 16 bytes of padding and two words
// precede `plane_align`, hence 12 + 8 + 24 = 44.
static_assert(sizeof(rpc_image_tensor_desc_t) == 56 &&
              offsetof(rpc_image_tensor_desc_t, layout.plane_align) == 44);

struct rpc_image_tensor_t {
  rpc_image_tensor_desc_t desc;
  rpc_buf_t buf;
};
BV_ASSERT_DEVICE_LAYOUT(sizeof(rpc_image_tensor_t) == 64 &&
                        offsetof(rpc_image_tensor_t, buf) == 56);
