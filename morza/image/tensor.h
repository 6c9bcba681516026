// Tensors of height × width × depth elements over a caller's buffer, and rectangular tiles of them.
#pragma once

#include <cstdint>

#include "morza/image/plane.h"

struct image_tensor_shape_t {
  uint32_t height;
  uint32_t width;
  uint32_t depth;
  bool operator==(const image_tensor_shape_t&) const = default;
};

// The right padding of a row and the left padding of the next are the same bytes, and so are the
// bottom rows of a plane and the top rows of the next.
struct image_tensor_padding_t {
  uint32_t left, top, right, bottom;
  bool operator==(const image_tensor_padding_t&) const = default;
};

enum image_tensor_depth_layout_t : uint8_t {
  IMAGE_TENSOR_DEPTH_LAYOUT_INTERLEAVED = 0,  // One plane; a position's components are adjacent.
  IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR = 1,       // One plane for each component.
};

struct image_tensor_layout_t {
  image_tensor_padding_t padding;
  image_tensor_depth_layout_t depth_layout;
  uint32_t stride_align;  // A power of two.
  uint32_t plane_align;   // Likewise. Of each plane's first picture element.
  uint32_t stride;        // In bytes; 0 to derive it.
  uint32_t scanlines;     // 0 to derive them.
  bool operator==(const image_tensor_layout_t&) const = default;
};

struct image_tensor_desc_t {
  image_tensor_shape_t shape;
  image_bpp_t bpp;  // Of one element.
  image_tensor_layout_t layout;
  bool operator==(const image_tensor_desc_t&) const = default;
};

struct image_tensor_buf_t {
  void* ptr;
  uint32_t size;
};

// Owns nothing. Like a tile, it points into itself: initialise it in place and never move it.
struct image_tensor_t {
  image_tensor_desc_t desc;  // As given: what is derived is not written back.
  image_tensor_buf_t buf;
  uint8_t* data;  // The first picture element of plane 0.
  uint32_t plane_size;
  uint32_t stride;
  image_plane_intf_t intf;
};

struct image_tensor_tile_desc_t {
  uint32_t x, y, width, height;
};

// Valid as long as its tensor's buffer is.
struct image_tensor_tile_t {
  uint32_t x, y;
  uint32_t height, width, depth;
  image_bpp_t bpp;
  image_tensor_depth_layout_t depth_layout;
  uint8_t* data;
  uint32_t plane_size;
  uint32_t stride;
  image_plane_intf_t intf;
};

extern "C" {

// The descriptor that all planes share. Its width counts elements, and its scanlines are the
// picture's height unless the layout gives them.
MORZA_API void image_tensor_desc_get_plane_desc(const image_tensor_desc_t* desc,
                                                image_plane_desc_t* out);
// These three give 0 for null, and for a value beyond 32 bits.
MORZA_API uint32_t image_tensor_desc_get_num_planes(const image_tensor_desc_t* desc);
MORZA_API uint32_t image_tensor_desc_get_stride(const image_tensor_desc_t* desc);
// Enough for a buffer at any address.
MORZA_API uint32_t image_tensor_desc_get_recommended_buf_size(const image_tensor_desc_t* desc);

// Checks the descriptor and lays the tensor out; a failure leaves it untouched. `desc` and `buf`
// may be the tensor's own fields.
MORZA_API int image_tensor_init(image_tensor_t* tensor, const image_tensor_desc_t* desc,
                                const image_tensor_buf_t* buf);
// Does nothing.
MORZA_API void image_tensor_destroy(image_tensor_t* tensor);

// A plane's first picture element, or null for a plane that the tensor lacks.
MORZA_API const uint8_t* image_tensor_get_const_plane_ptr(const image_tensor_t* tensor,
                                                          uint32_t plane);
MORZA_API uint8_t* image_tensor_get_plane_ptr(const image_tensor_t* tensor, uint32_t plane);

// Fills the whole buffer, padding included, with the low byte of `value`.
MORZA_API void image_tensor_mem_fill(const image_tensor_t* tensor, uint32_t value);

// The tile of a rectangle, which must lie inside the picture, or of the whole picture.
MORZA_API int image_tensor_tile_create(image_tensor_tile_t* out, const image_tensor_t* tensor,
                                       const image_tensor_tile_desc_t* rect);
MORZA_API int image_tensor_to_tile(const image_tensor_t* tensor, image_tensor_tile_t* out);

// As for tensors.
MORZA_API void image_tensor_tile_get_plane_desc(const image_tensor_tile_t* tile,
                                                image_plane_desc_t* out);
MORZA_API uint32_t image_tensor_tile_get_num_planes(const image_tensor_tile_t* tile);
MORZA_API const uint8_t* image_tensor_tile_get_const_plane_ptr(const image_tensor_tile_t* tile,
                                                               uint32_t plane);
MORZA_API uint8_t* image_tensor_tile_get_plane_ptr(const image_tensor_tile_t* tile, uint32_t plane);

}  // extern "C"
