#include "morza/utils/rpc_adapter.h"

#include <algorithm>
#include <span>

#include "morza/runtime/log.h"

namespace {

void* Pointer(uint64_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }

// Each conversion is one overload of Assign. This one is for records that cross as they are.
template <class Record>
void Assign(const Record& src, Record& dst) {
  dst = src;
}

void Assign(const buf_desc_t& src, rpc_buf_desc_t& dst) {
  dst.fd = src.fd;
  dst.offset = src.offset;
  dst.size = src.size;
  dst.has_address = 1;
  dst.address = bv::AddressOf(src.ptr);
  dst.opaque = src.opaque;
}

void Assign(const rpc_buf_desc_t& src, buf_desc_t& dst) {
  void* ptr = src.has_address ? Pointer(src.address) : nullptr;
  buf_desc_init(&dst, src.fd, ptr, src.size, src.offset, src.opaque);
}

void Assign(const rpc_buf_desc_v2_t& src, buf_desc_t& dst) {
  void* ptr = src.address_selector == RPC_SELECT_ADDRESS ? Pointer(src.address) : nullptr;
  buf_desc_init(&dst, src.fd, ptr, src.size, 0, src.opaque);
}

void Assign(const rpc_buf_t& src, buf_desc_t& dst) {
  buf_desc_init(&dst, BUF_DESC_NO_FD, src.ptr, src.size, 0, 0);
}

void Assign(const image_tensor_buf_t& src, rpc_buf_t& dst) { dst = {src.ptr, src.size}; }

void Assign(const rpc_buf_t& src, image_tensor_buf_t& dst) { dst = {src.ptr, src.size}; }

void Assign(const image_fmt_desc_t& src, image_fmt_desc_t& dst) {
  const std::span planes = bv::Planes(src);
  dst.fmt = src.fmt;
  dst.width = src.width;
  dst.height = src.height;
  dst.num_planes = planes.size();
  std::copy(planes.begin(), planes.end(), dst.planes);
}

void Assign(const image_tensor_layout_t& src, rpc_image_tensor_layout_t& dst) {
  dst = {src.padding,     src.depth_layout, src.stride_align,
         src.plane_align, src.stride,       src.scanlines};
}

void Assign(const rpc_image_tensor_layout_t& src, image_tensor_layout_t& dst) {
  const auto depth_layout = static_cast<image_tensor_depth_layout_t>(src.depth_layout & UINT8_MAX);
  dst = {src.padding, depth_layout, src.stride_align, src.plane_align, src.stride, src.scanlines};
}

void Assign(const image_tensor_desc_t& src, rpc_image_tensor_desc_t& dst) {
  dst = {src.shape, src.bpp};
  Assign(src.layout, dst.layout);
}

void Assign(const rpc_image_tensor_desc_t& src, image_tensor_desc_t& dst) {
  dst = {src.shape, src.bpp};
  Assign(src.layout, dst.layout);
}

template <class Src, class Dst>
int Convert(const Src* src, Dst* dst, uint32_t count = 1) {
  for (uint32_t i = 0; src && dst && i < count; ++i) Assign(src[i], dst[i]);
  return BV_OK;
}

template <class Record>
int InitGroup(const Record* records, buf_desc_grp_t* group, uint32_t count) {
  if (!records || !group) return BV_OK;
  const auto init = [](buf_desc_t* desc, uint32_t index, void* ctx) {
    return Convert(static_cast<const Record*>(ctx) + index, desc);
  };
  return buf_desc_grp_init_using_cb(group, count, init, nullptr, const_cast<Record*>(records));
}

// image_init holds only strides and scanlines against the buffer, so those must cover the pixels.
bool CoversItsPixels(const image_plane_desc_t& plane) {
  return plane.bpp.denom != 0 && bv::ByteWidth(plane) <= plane.stride &&
         plane.height <= plane.scanlines;
}

template <class BufRecord>
int InitImage(const rpc_image_fmt_desc_t& fmt_record, const BufRecord& buf_record, image_t* image,
              const char* caller) {
  image_fmt_desc_t fmt_desc = {};
  Assign(fmt_record, fmt_desc);
  for (uint32_t i = 0; i < fmt_desc.num_planes; ++i) {
    BV_REQUIRE(CoversItsPixels(fmt_desc.planes[i]), BV_FAILED,
               "%s: Invalid descriptor for plane %lu\n", caller, i);
  }
  buf_desc_t buf;
  Assign(buf_record, buf);
  return image_init(image, &fmt_desc, &buf);
}

bool IsPlaneAligned(const void* ptr, uintptr_t plane_align) {
  return (bv::AddressOf(ptr) & (plane_align - 1)) == 0;
}

}  // namespace

void rpc_adapter_buf_desc_to_rpc(const buf_desc_t* src, rpc_buf_desc_t* dst) { Convert(src, dst); }

int rpc_adapter_buf_desc_arr_to_rpc(const buf_desc_t* src, rpc_buf_desc_t* dst, uint32_t count) {
  return Convert(src, dst, count);
}

int rpc_adapter_buf_desc_grp_to_rpc(const buf_desc_grp_t* src, uint32_t first, rpc_buf_desc_t* dst,
                                    uint32_t count) {
  if (!src || !dst) return BV_OK;
  if (uint64_t{first} + count > src->count) return BV_FAILED;
  return Convert(src->descs + first, dst, count);
}

int rpc_adapter_init_buf_desc_from_rpc(const rpc_buf_desc_t* src, buf_desc_t* dst) {
  return Convert(src, dst);
}

int rpc_adapter_init_buf_desc_from_rpc_v2(const rpc_buf_desc_v2_t* src, buf_desc_t* dst) {
  return Convert(src, dst);
}

int rpc_adapter_buf_desc_arr_from_rpc(const rpc_buf_desc_t* src, buf_desc_t* dst, uint32_t count) {
  return Convert(src, dst, count);
}

int rpc_adapter_buf_desc_arr_from_rpc_v2(const rpc_buf_desc_v2_t* src, buf_desc_t* dst,
                                         uint32_t count) {
  return Convert(src, dst, count);
}

int rpc_adapter_init_buf_desc_grp_from_rpc(const rpc_buf_desc_t* src, buf_desc_grp_t* dst,
                                           uint32_t count) {
  return InitGroup(src, dst, count);
}

int rpc_adapter_init_buf_desc_grp_from_rpc_v2(const rpc_buf_desc_v2_t* src, buf_desc_grp_t* dst,
                                              uint32_t count) {
  return InitGroup(src, dst, count);
}

void rpc_adapter_image_bpp_to_rpc(const image_bpp_t* src, rpc_image_bpp_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_bpp_from_rpc(const rpc_image_bpp_t* src, image_bpp_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_plane_desc_to_rpc(const image_plane_desc_t* src,
                                         rpc_image_plane_desc_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_plane_desc_from_rpc(const rpc_image_plane_desc_t* src,
                                           image_plane_desc_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_fmt_desc_to_rpc(const image_fmt_desc_t* src, rpc_image_fmt_desc_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_fmt_desc_from_rpc(const rpc_image_fmt_desc_t* src, image_fmt_desc_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_to_rpc(const image_t* src, rpc_image_t* dst) {
  if (!src || !dst) return;
  Assign(src->fmt_desc, dst->fmt_desc);
  if (src->buf_desc) Assign(*src->buf_desc, dst->buf_desc);
}

void rpc_adapter_image_to_rpc_v3(const image_t* src, rpc_image_v3_t* dst) {
  if (!src || !dst) return;
  Assign(src->fmt_desc, dst->fmt_desc);
  if (src->buf_desc) dst->buf = {src->buf_desc->ptr, src->buf_desc->size};
}

int rpc_adapter_init_image_from_rpc(const rpc_image_t* src, image_t* dst) {
  return src && dst ? InitImage(src->fmt_desc, src->buf_desc, dst, __func__) : BV_OK;
}

int rpc_adapter_init_image_from_rpc_v2(const rpc_image_v2_t* src, image_t* dst) {
  return src && dst ? InitImage(src->fmt_desc, src->buf_desc, dst, __func__) : BV_OK;
}

int rpc_adapter_init_image_from_rpc_v3(const rpc_image_fmt_desc_t* fmt_desc, const rpc_buf_t* buf,
                                       image_t* dst) {
  return fmt_desc && buf && dst ? InitImage(*fmt_desc, *buf, dst, __func__) : BV_OK;
}

void rpc_adapter_image_tensor_shape_to_rpc(const image_tensor_shape_t* src,
                                           rpc_image_tensor_shape_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_shape_from_rpc(const rpc_image_tensor_shape_t* src,
                                             image_tensor_shape_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_padding_to_rpc(const image_tensor_padding_t* src,
                                             rpc_image_tensor_padding_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_padding_from_rpc(const rpc_image_tensor_padding_t* src,
                                               image_tensor_padding_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_layout_to_rpc(const image_tensor_layout_t* src,
                                            rpc_image_tensor_layout_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_layout_from_rpc(const rpc_image_tensor_layout_t* src,
                                              image_tensor_layout_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_desc_to_rpc(const image_tensor_desc_t* src,
                                          rpc_image_tensor_desc_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_desc_from_rpc(const rpc_image_tensor_desc_t* src,
                                            image_tensor_desc_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_buf_to_rpc(const image_tensor_buf_t* src, rpc_buf_t* dst) {
  Convert(src, dst);
}

void rpc_adapter_image_tensor_buf_from_rpc(const rpc_buf_t* src, image_tensor_buf_t* dst) {
  Convert(src, dst);
}

int rpc_adapter_image_tensor_to_rpc(const image_tensor_t* src, rpc_image_tensor_t* dst) {
  if (!src || !dst) return BV_OK;
  const image_tensor_layout_t& layout = src->desc.layout;
  const auto [left, top, right, bottom] = layout.padding;
  BV_REQUIRE((left | top | right | bottom) == 0, BV_FAILED,
             "%s: Padded tensors may not be translated through Vexcall\n", __func__);
  BV_REQUIRE(IsPlaneAligned(src->buf.ptr, layout.plane_align), BV_FAILED,
             "%s: The tensor buffer address %p must be aligned to its plane alignment %zu\n",
             __func__, src->buf.ptr, layout.plane_align);
  Assign(src->desc, dst->desc);
  Assign(src->buf, dst->buf);
  return BV_OK;
}

int rpc_adapter_init_image_tensor_from_rpc(const rpc_image_tensor_t* src, const rpc_buf_t* buf,
                                           image_tensor_t* dst) {
  if (!src || !buf || !dst) return BV_OK;
  image_tensor_desc_t desc;
  image_tensor_buf_t tensor_buf;
  Assign(src->desc, desc);
  Assign(*buf, tensor_buf);
  BV_REQUIRE(IsPlaneAligned(tensor_buf.ptr, desc.layout.plane_align), BV_FAILED,
             "%s: The tensor buffer address %p must be aligned to its plane alignment %zu after "
             "RPC translation\n",
             __func__, tensor_buf.ptr, desc.layout.plane_align);
  return image_tensor_init(dst, &desc, &tensor_buf);
}
