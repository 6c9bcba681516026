// Converts between the library's types and the records of the transport, source first. Given a null
// pointer, every function does nothing and succeeds. Reserved words are neither read nor written.
#pragma once

#include <cstdint>

#include "morza/image/image.h"
#include "morza/utils/rpc_types.h"

extern "C" {

// The address is always marked valid, even a null one. The mapping mode is not carried.
MORZA_API void rpc_adapter_buf_desc_to_rpc(const buf_desc_t* src, rpc_buf_desc_t* dst);
MORZA_API int rpc_adapter_buf_desc_arr_to_rpc(const buf_desc_t* src, rpc_buf_desc_t* dst,
                                              uint32_t count);
// Fails, with nothing written, unless the group has `count` descriptors from `first` on.
MORZA_API int rpc_adapter_buf_desc_grp_to_rpc(const buf_desc_grp_t* src, uint32_t first,
                                              rpc_buf_desc_t* dst, uint32_t count);

// A valid address is cut to the width of a pointer, and any other becomes null.
MORZA_API int rpc_adapter_init_buf_desc_from_rpc(const rpc_buf_desc_t* src, buf_desc_t* dst);
MORZA_API int rpc_adapter_init_buf_desc_from_rpc_v2(const rpc_buf_desc_v2_t* src, buf_desc_t* dst);
MORZA_API int rpc_adapter_buf_desc_arr_from_rpc(const rpc_buf_desc_t* src, buf_desc_t* dst,
                                                uint32_t count);
MORZA_API int rpc_adapter_buf_desc_arr_from_rpc_v2(const rpc_buf_desc_v2_t* src, buf_desc_t* dst,
                                                   uint32_t count);
// The caller frees the group with buf_desc_grp_destroy. A failure leaves it empty.
MORZA_API int rpc_adapter_init_buf_desc_grp_from_rpc(const rpc_buf_desc_t* src, buf_desc_grp_t* dst,
                                                     uint32_t count);
MORZA_API int rpc_adapter_init_buf_desc_grp_from_rpc_v2(const rpc_buf_desc_v2_t* src,
                                                        buf_desc_grp_t* dst, uint32_t count);

MORZA_API void rpc_adapter_image_bpp_to_rpc(const image_bpp_t* src, rpc_image_bpp_t* dst);
MORZA_API void rpc_adapter_image_bpp_from_rpc(const rpc_image_bpp_t* src, image_bpp_t* dst);
MORZA_API void rpc_adapter_image_plane_desc_to_rpc(const image_plane_desc_t* src,
                                                   rpc_image_plane_desc_t* dst);
MORZA_API void rpc_adapter_image_plane_desc_from_rpc(const rpc_image_plane_desc_t* src,
                                                     image_plane_desc_t* dst);
// The plane count is limited to IMAGE_MAX_PLANES. Unused entries of `planes` keep what they held.
MORZA_API void rpc_adapter_image_fmt_desc_to_rpc(const image_fmt_desc_t* src,
                                                 rpc_image_fmt_desc_t* dst);
MORZA_API void rpc_adapter_image_fmt_desc_from_rpc(const rpc_image_fmt_desc_t* src,
                                                   image_fmt_desc_t* dst);

// For an image without a buffer descriptor, the record's buffer is left alone.
MORZA_API void rpc_adapter_image_to_rpc(const image_t* src, rpc_image_t* dst);
MORZA_API void rpc_adapter_image_to_rpc_v3(const image_t* src, rpc_image_v3_t* dst);
// They fail as image_init does, and for a plane that exceeds its own stride or scanlines.
MORZA_API int rpc_adapter_init_image_from_rpc(const rpc_image_t* src, image_t* dst);
MORZA_API int rpc_adapter_init_image_from_rpc_v2(const rpc_image_v2_t* src, image_t* dst);
MORZA_API int rpc_adapter_init_image_from_rpc_v3(const rpc_image_fmt_desc_t* fmt_desc,
                                                 const rpc_buf_t* buf, image_t* dst);

MORZA_API void rpc_adapter_image_tensor_shape_to_rpc(const image_tensor_shape_t* src,
                                                     rpc_image_tensor_shape_t* dst);
MORZA_API void rpc_adapter_image_tensor_shape_from_rpc(const rpc_image_tensor_shape_t* src,
                                                       image_tensor_shape_t* dst);
MORZA_API void rpc_adapter_image_tensor_padding_to_rpc(const image_tensor_padding_t* src,
                                                       rpc_image_tensor_padding_t* dst);
MORZA_API void rpc_adapter_image_tensor_padding_from_rpc(const rpc_image_tensor_padding_t* src,
                                                         image_tensor_padding_t* dst);
MORZA_API void rpc_adapter_image_tensor_layout_to_rpc(const image_tensor_layout_t* src,
                                                      rpc_image_tensor_layout_t* dst);
MORZA_API void rpc_adapter_image_tensor_layout_from_rpc(const rpc_image_tensor_layout_t* src,
                                                        image_tensor_layout_t* dst);
MORZA_API void rpc_adapter_image_tensor_desc_to_rpc(const image_tensor_desc_t* src,
                                                    rpc_image_tensor_desc_t* dst);
MORZA_API void rpc_adapter_image_tensor_desc_from_rpc(const rpc_image_tensor_desc_t* src,
                                                      image_tensor_desc_t* dst);
MORZA_API void rpc_adapter_image_tensor_buf_to_rpc(const image_tensor_buf_t* src, rpc_buf_t* dst);
MORZA_API void rpc_adapter_image_tensor_buf_from_rpc(const rpc_buf_t* src, image_tensor_buf_t* dst);

// The two sides see the buffer at different addresses, and lay the tensor out alike only if both
// are multiples of its plane alignment. Fails, with nothing written, for any other, and for
// padding.
MORZA_API int rpc_adapter_image_tensor_to_rpc(const image_tensor_t* src, rpc_image_tensor_t* dst);
// `buf` is the record's buffer as the transport has translated it. Fails for a misaligned one, and
// as image_tensor_init does.
MORZA_API int rpc_adapter_init_image_tensor_from_rpc(const rpc_image_tensor_t* src,
                                                     const rpc_buf_t* buf, image_tensor_t* dst);

}  // extern "C"
