// Fills, copies, compares and checksums: of one plane, and of runs of planes of any containers.
//
// The plain forms touch only each row's own bytes; the clobber forms take the padding after each
// row with them. Copies take the source first. A plane that has bytes but no address fails.
#pragma once

#include <cstdint>

#include "morza/image/plane.h"

// What a compare returns beside BV_OK, which means equal, and BV_FAILED.
constexpr int IMAGE_PLANES_DIFFER = 2;

// Where a compare found the first difference.
struct image_plane_compare_result_t {
  uint32_t row;
  uint32_t byte;
  int32_t plane;  // In the first container, or IMAGE_PLANE_NONE.
};

extern "C" {

// Write the low byte of `value`.
MORZA_API int image_plane_fill(const image_plane_desc_t* desc, void* plane, uint32_t value);
MORZA_API int image_plane_fill_clobber(const image_plane_desc_t* desc, void* plane, uint32_t value);

// Copy the area that both planes have. The clobber form needs equal byte widths and strides.
MORZA_API int image_plane_copy_to(const image_plane_desc_t* src_desc, const void* src,
                                  const image_plane_desc_t* dst_desc, void* dst);
MORZA_API int image_plane_copy_to_clobber(const image_plane_desc_t* src_desc, const void* src,
                                          const image_plane_desc_t* dst_desc, void* dst);

// Planes of another size or bpp differ, except for the common form, which compares the area that
// both have. `result` may be null.
MORZA_API int image_plane_compare(const image_plane_desc_t* a_desc, const void* a,
                                  const image_plane_desc_t* b_desc, const void* b,
                                  image_plane_compare_result_t* result);
MORZA_API int image_plane_compare_common(const image_plane_desc_t* a_desc, const void* a,
                                         const image_plane_desc_t* b_desc, const void* b,
                                         image_plane_compare_result_t* result);

// The plain sum of the plane's bytes.
MORZA_API int image_plane_get_crc(const image_plane_desc_t* desc, const void* plane, uint64_t* out);

// The same on `count` planes from `start`, stopping at the first failure or difference. A run that
// leaves its container fails; otherwise a count of 0 or less does nothing.
MORZA_API int image_planes_fill(const image_plane_intf_t* intf, int32_t start, int32_t count,
                                uint32_t value);
MORZA_API int image_planes_fill_clobber(const image_plane_intf_t* intf, int32_t start,
                                        int32_t count, uint32_t value);
MORZA_API int image_planes_copy_to(const image_plane_intf_t* src, int32_t src_start,
                                   const image_plane_intf_t* dst, int32_t dst_start, int32_t count);
MORZA_API int image_planes_copy_to_clobber(const image_plane_intf_t* src, int32_t src_start,
                                           const image_plane_intf_t* dst, int32_t dst_start,
                                           int32_t count);
MORZA_API int image_planes_compare(const image_plane_intf_t* a, int32_t a_start,
                                   const image_plane_intf_t* b, int32_t b_start, int32_t count,
                                   image_plane_compare_result_t* result);
MORZA_API int image_planes_compare_common(const image_plane_intf_t* a, int32_t a_start,
                                          const image_plane_intf_t* b, int32_t b_start,
                                          int32_t count, image_plane_compare_result_t* result);
MORZA_API int image_planes_get_crc(const image_plane_intf_t* intf, int32_t start, int32_t count,
                                   uint64_t* out);

// The same on all planes, or on as many as both containers have. For image_planes_compare_all,
// containers with different plane counts differ.
MORZA_API int image_planes_fill_all(const image_plane_intf_t* intf, uint32_t value);
MORZA_API int image_planes_fill_clobber_all(const image_plane_intf_t* intf, uint32_t value);
MORZA_API int image_planes_copy_to_all(const image_plane_intf_t* src,
                                       const image_plane_intf_t* dst);
MORZA_API int image_planes_copy_to_clobber_all(const image_plane_intf_t* src,
                                               const image_plane_intf_t* dst);
MORZA_API int image_planes_compare_all(const image_plane_intf_t* a, const image_plane_intf_t* b,
                                       image_plane_compare_result_t* result);
// Leaves `result` as it was when it compares no plane.
MORZA_API int image_planes_compare_common_all(const image_plane_intf_t* a,
                                              const image_plane_intf_t* b,
                                              image_plane_compare_result_t* result);
MORZA_API int image_planes_get_crc_all(const image_plane_intf_t* intf, uint64_t* out);

}  // extern "C"
