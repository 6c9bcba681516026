/*
 * Lays out a padded tensor in a buffer that the caller supplies, and offers its planes, or those
 * of a rectangle within it, through the plane interface. image_tensor_init checks the buffer and
 * the descriptor, works out the layout in 64 bits, and stores the address of the first picture
 * element with the stride and plane size; later lookups only add offsets to these. Tiles point
 * into the tensor's memory, so the buffer must outlive both. The size and stride queries use the
 * same layout arithmetic as the init.
 */
#include "morza/image/tensor.h"

#include <algorithm>
#include <bit>

#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

using bv::SaturatingProduct;

namespace {

// At depth 3, the planar layout has 3 planes of 1 component, and any other has 1 plane of 3
// components. Depth 0 gives no planes in either case.
uint32_t NumPlanes(image_tensor_depth_layout_t layout, uint32_t depth) {
  return layout == IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR ? depth : std::min(depth, 1u);
}

// The elements that one position has in a plane.
uint32_t Components(image_tensor_depth_layout_t layout, uint32_t depth) {
  return layout == IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR ? 1 : depth;
}

uint64_t BytesOfPositions(const image_tensor_desc_t& desc, uint64_t positions) {
  const uint32_t components = Components(desc.layout.depth_layout, desc.shape.depth);
  // The bpp is that of one component. Multiplying first means that a fractional bpp rounds down
  // once, on the total.
  return bv::Bytes(SaturatingProduct(positions, components), desc.bpp);
}

// The right padding of a row and the left padding of the next share the same bytes, so the larger
// of the two is enough: width 10 with 2 left and 3 right needs 13 positions, not 15.
uint64_t MinStride(const image_tensor_desc_t& desc) {
  const image_tensor_padding_t& padding = desc.layout.padding;
  return BytesOfPositions(desc, uint64_t{std::max(padding.left, padding.right)} + desc.shape.width);
}

// Likewise, the bottom padding of a plane shares its rows with the top padding of the next.
uint64_t MinScanlines(const image_tensor_desc_t& desc) {
  const image_tensor_padding_t& padding = desc.layout.padding;
  return uint64_t{std::max(padding.top, padding.bottom)} + desc.shape.height;
}

uint64_t Stride(const image_tensor_desc_t& desc) {
  const image_tensor_layout_t& layout = desc.layout;
  // A stride of 0 in the layout asks for the smallest one that fits, rounded up to the alignment.
  return layout.stride ? layout.stride : bv::RoundUp(MinStride(desc), layout.stride_align);
}

struct Layout {
  uint64_t stride;
  uint64_t first;  // From the start of a plane to its first picture element.
  uint64_t plane_size;
  uint64_t required;  // Without the bytes that aligning the first element takes.

  bool Representable() const { return bv::FitsU32(std::max({stride, plane_size, required})); }
};

// Example: 10x4, planar, depth 3, 1 byte per component, padding 1 on all sides, stride_align 16,
// plane_align 64, no manual values. The stride is 11 rounded up to 16, a plane is 5 * 16 = 80
// rounded up to 128, `first` is 1 + 16 = 17, and `required` is 17 + 2 * 128 + 80 = 353.
Layout LayOut(const image_tensor_desc_t& desc) {
  const image_tensor_padding_t& padding = desc.layout.padding;
  const uint32_t scanlines = desc.layout.scanlines;
  const uint64_t stride = Stride(desc);
  const uint64_t rows = scanlines ? scanlines : MinScanlines(desc);
  // With the plane size a multiple of the alignment, aligning the first element of plane 0 aligns
  // that of the other planes too.
  const uint64_t plane_size = bv::RoundUp(SaturatingProduct(rows, stride), desc.layout.plane_align);
  const uint32_t num_planes = image_tensor_desc_get_num_planes(&desc);
  // Without this return, `num_planes - 1` below would wrap.
  if (num_planes == 0) return {stride, 0, plane_size, 0};

  const uint64_t first =
      BytesOfPositions(desc, padding.left) + SaturatingProduct(padding.top, stride);
  // The last plane has no successor to share padding with, so it ends after its own bottom padding
  // and is not rounded up. Its top padding is already in `first`.
  const uint64_t last_rows = scanlines ? scanlines : uint64_t{desc.shape.height} + padding.bottom;
  uint64_t last = SaturatingProduct(last_rows, stride);
  // Without rows, no stride is there to cover the right padding, so it is added by itself.
  if (last == 0) last = BytesOfPositions(desc, padding.right);
  return {stride, first, plane_size, first + SaturatingProduct(plane_size, num_planes - 1) + last};
}

// Makes 0 the answer of the public queries for a value that does not fit in 32 bits.
uint32_t ZeroUnlessU32(uint64_t value) { return bv::FitsU32(value) ? value : 0; }

bool check_tensor_buf_valid(const image_tensor_buf_t& buf) {
  // A null pointer is accepted with size 0, which set_tensor_ptr then finds enough only for a
  // layout that needs no bytes.
  BV_REQUIRE(buf.ptr || buf.size == 0, false, "%s: Received NULL buffer pointer\n", __func__);
  return true;
}

bool check_manual_stride_valid(const image_tensor_desc_t& desc) {
  const image_tensor_layout_t& layout = desc.layout;
  if (layout.stride == 0) return true;
  // The remainder relies on check_tensor_desc_valid having refused an alignment of 0 before.
  BV_REQUIRE(layout.stride % layout.stride_align == 0, false,
             "%s: Input stride %lu must be aligned to stride alignment %lu\n", __func__,
             layout.stride, layout.stride_align);
  BV_REQUIRE(layout.stride >= MinStride(desc), false,
             "%s: Input stride %lu too small to support min required plane byte extent: %lu\n",
             __func__, layout.stride, MinStride(desc));
  return true;
}

bool check_manual_scanlines_valid(const image_tensor_desc_t& desc) {
  const uint32_t scanlines = desc.layout.scanlines;
  BV_REQUIRE(
      scanlines == 0 || scanlines >= MinScanlines(desc), false,
      "%s: Input scanlines %lu too small to support min required plane vertical extent: %lu\n",
      __func__, scanlines, MinScanlines(desc));
  return true;
}

bool check_tensor_desc_valid(const image_tensor_desc_t& desc) {
  const image_tensor_layout_t& layout = desc.layout;
  // A power of two is never 0, so this refuses a zero alignment as well.
  BV_REQUIRE(std::has_single_bit(layout.stride_align), false, "%s: Invalid stride alignment %lu\n",
             __func__, layout.stride_align);
  BV_REQUIRE(std::has_single_bit(layout.plane_align), false, "%s: Invalid plane alignment %lu\n",
             __func__, layout.plane_align);
  // Keeps a row from ending within a byte: at a denominator of 2, width 6 passes and width 5 does
  // not.
  BV_REQUIRE(bv::IsMultiple(desc.shape.width, desc.bpp.denom), false,
             "%s: Invalid bpp denom %lu for width %lu\n", __func__, desc.bpp.denom,
             desc.shape.width);
  BV_REQUIRE(layout.depth_layout <= IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR, false,
             "%s: Invalid depth layout %d\n", __func__, layout.depth_layout);
  return check_manual_stride_valid(desc) && check_manual_scanlines_valid(desc);
}

int set_tensor_ptr(image_tensor_t* tensor, const image_tensor_desc_t& desc,
                   const image_tensor_buf_t& buf) {
  const Layout layout = LayOut(desc);
  // It is the first picture element that gets aligned, not the start of the buffer. In the example
  // at LayOut, a buffer on a multiple of 64 puts that element at 17, so the gap is 47 and 353 + 47
  // = 400 bytes are needed.
  const uintptr_t gap =
      bv::AlignmentGap(bv::AddressOf(buf.ptr) + layout.first, desc.layout.plane_align);
  // Nothing is stored before this check, so a failed init leaves the tensor as it was.
  BV_REQUIRE(layout.Representable() && layout.required + gap <= buf.size, BV_FAILED,
             "%s: Buffer %p with size %lu too small to hold tensor\n", __func__, buf.ptr, buf.size);
  tensor->data = static_cast<uint8_t*>(buf.ptr) + layout.first + gap;
  tensor->plane_size = layout.plane_size;
  tensor->stride = layout.stride;
  return BV_OK;
}

void TensorPlaneDesc(const image_tensor_t* tensor, image_plane_desc_t* out) {
  image_tensor_desc_get_plane_desc(&tensor->desc, out);
}

uint32_t TensorNumPlanes(const image_tensor_t* tensor) {
  return image_tensor_desc_get_num_planes(&tensor->desc);
}

// The interface of a tensor or tile. Its planes share one descriptor, so `tmp` is filled once.
template <auto kPlaneDesc, auto kPlanePtr, auto kNumPlanes, class Container>
image_plane_intf_t InterfaceOf(Container* container) {
  // The functions are template arguments because a lambda that captures them could not convert to
  // a plain function pointer.
  return {
      .ctx = container,
      .get_plane_desc =
          [](void* ctx, uint32_t, image_plane_desc_t* tmp, const image_plane_desc_t**,
             int32_t tmp_plane) {
            // `*out` is left alone, since the caller has already pointed it at `tmp`. Later calls
            // rely on `tmp` being unchanged.
            if (tmp_plane < 0) kPlaneDesc(static_cast<Container*>(ctx), tmp);
          },
      .get_const_plane_ptr = [](void* ctx, uint32_t plane) -> const uint8_t* {
        return kPlanePtr(static_cast<Container*>(ctx), plane);
      },
      .get_plane_ptr =
          [](void* ctx, uint32_t plane) { return kPlanePtr(static_cast<Container*>(ctx), plane); },
      .get_num_planes = [](void* ctx) { return kNumPlanes(static_cast<Container*>(ctx)); },
  };
}

}  // namespace

// The width counts components, to match the bpp: a non-planar tensor 10 wide and 3 deep has 30 to
// a row.
void image_tensor_desc_get_plane_desc(const image_tensor_desc_t* desc, image_plane_desc_t* out) {
  BV_REQUIRE(desc && out, , "%s: Received Null args\n", __func__);
  const image_tensor_shape_t& shape = desc->shape;
  *out = {.width = shape.width * Components(desc->layout.depth_layout, shape.depth),
          .height = shape.height,
          .bpp = desc->bpp,
          .stride = image_tensor_desc_get_stride(desc),
          .scanlines = desc->layout.scanlines ? desc->layout.scanlines : shape.height};
}

uint32_t image_tensor_desc_get_num_planes(const image_tensor_desc_t* desc) {
  return desc ? NumPlanes(desc->layout.depth_layout, desc->shape.depth) : 0;
}

uint32_t image_tensor_desc_get_stride(const image_tensor_desc_t* desc) {
  return desc ? ZeroUnlessU32(Stride(*desc)) : 0;
}

uint32_t image_tensor_desc_get_recommended_buf_size(const image_tensor_desc_t* desc) {
  // The gap before the first element is smaller than plane_align, so adding all of it makes the
  // size enough for a buffer at any address.
  return desc ? ZeroUnlessU32(desc->layout.plane_align + LayOut(*desc).required) : 0;
}

int image_tensor_init(image_tensor_t* tensor, const image_tensor_desc_t* desc,
                      const image_tensor_buf_t* buf) {
  BV_REQUIRE(tensor && desc && buf, BV_FAILED, "%s: Received NULL args\n", __func__);
  if (!check_tensor_buf_valid(*buf) || !check_tensor_desc_valid(*desc)) return BV_FAILED;
  if (int rc = set_tensor_ptr(tensor, *desc, *buf)) return rc;
  tensor->desc = *desc;
  tensor->buf = *buf;
  // The interface keeps the address of this tensor, so the struct must stay where it is; the
  // interface in a copy still refers to the original.
  tensor->intf = InterfaceOf<TensorPlaneDesc, image_tensor_get_plane_ptr, TensorNumPlanes>(tensor);
  return BV_OK;
}

// The tensor does not own its buffer, so nothing is released.
void image_tensor_destroy(image_tensor_t* /*tensor*/) {}

const uint8_t* image_tensor_get_const_plane_ptr(const image_tensor_t* tensor, uint32_t plane) {
  return image_tensor_get_plane_ptr(tensor, plane);
}

uint8_t* image_tensor_get_plane_ptr(const image_tensor_t* tensor, uint32_t plane) {
  if (!tensor || plane >= TensorNumPlanes(tensor)) return nullptr;
  // `data` already lies past the top and left padding. Widening `plane` first makes the product a
  // size_t.
  return tensor->data + size_t{plane} * tensor->plane_size;
}

void image_tensor_mem_fill(const image_tensor_t* tensor, uint32_t value) {
  // Covers the whole buffer: picture, padding, alignment gaps and any bytes beyond the tensor.
  if (tensor) bv_opt_memset(tensor->buf.ptr, value, tensor->buf.size);
}

int image_tensor_tile_create(image_tensor_tile_t* out, const image_tensor_t* tensor,
                             const image_tensor_tile_desc_t* rect) {
  BV_REQUIRE(out && tensor && rect, BV_FAILED, "%s: Received NULL args\n", __func__);
  const image_tensor_desc_t& desc = tensor->desc;
  const auto [x, y, width, height] = *rect;
  // The sums are made in 64 bits, since x = 4294967295 with width 1 would wrap to 0 in 32 and
  // pass.
  BV_REQUIRE(uint64_t{x} + width <= desc.shape.width && uint64_t{y} + height <= desc.shape.height,
             BV_FAILED, "%s: Invalid tile desciptor (%lu, %lu) %lux%lu for tensor shape %lux%lu\n",
             __func__, x, y, width, height, desc.shape.width, desc.shape.height);

  *out = {.x = x,
          .y = y,
          .height = height,
          .width = width,
          .depth = desc.shape.depth,
          .bpp = desc.bpp,
          .depth_layout = desc.layout.depth_layout,
          .data = bv::Row(tensor->data, tensor->stride, y) + BytesOfPositions(desc, x),
          .plane_size = tensor->plane_size,
          .stride = tensor->stride,
          .intf = InterfaceOf<image_tensor_tile_get_plane_desc, image_tensor_tile_get_plane_ptr,
                              image_tensor_tile_get_num_planes>(out)};
  return BV_OK;
}

int image_tensor_to_tile(const image_tensor_t* tensor, image_tensor_tile_t* out) {
  BV_REQUIRE(tensor && out, BV_FAILED, "%s: Received NULL args\n", __func__);
  // Covers the picture without its padding.
  const image_tensor_tile_desc_t all = {0, 0, tensor->desc.shape.width, tensor->desc.shape.height};
  return image_tensor_tile_create(out, tensor, &all);
}

// The stride is the tensor's, so the bytes after a tile's row can be picture elements outside the
// tile, and a clobber operation on it writes those too.
void image_tensor_tile_get_plane_desc(const image_tensor_tile_t* tile, image_plane_desc_t* out) {
  BV_REQUIRE(tile && out, , "%s: Received Null args\n", __func__);
  *out = {.width = tile->width * Components(tile->depth_layout, tile->depth),
          .height = tile->height,
          .bpp = tile->bpp,
          .stride = tile->stride,
          .scanlines = tile->height};
}

uint32_t image_tensor_tile_get_num_planes(const image_tensor_tile_t* tile) {
  return tile ? NumPlanes(tile->depth_layout, tile->depth) : 0;
}

const uint8_t* image_tensor_tile_get_const_plane_ptr(const image_tensor_tile_t* tile,
                                                     uint32_t plane) {
  return image_tensor_tile_get_plane_ptr(tile, plane);
}

uint8_t* image_tensor_tile_get_plane_ptr(const image_tensor_tile_t* tile, uint32_t plane) {
  // A null tile has 0 planes, so this also returns before `tile` is dereferenced.
  if (plane >= image_tensor_tile_get_num_planes(tile)) return nullptr;
  return tile->data + size_t{plane} * tile->plane_size;
}
