// Writes a border around a plane that lies inside a larger buffer. The plane itself is only read.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"

enum image_plane_edge_condition_t : int32_t {
  IMAGE_PLANE_EDGE_CONDITION_REPLICATE = 0,
};

// The rows above and below copy the plane's first and last row. The columns at the sides, corners
// included, repeat the first and the last `extent` pixels of their row.
struct image_plane_edge_config_t {
  image_plane_edge_condition_t condition;
  uint32_t top, bottom;  // In rows.
  uint32_t left, right;  // In pixels.
  uint32_t extent;       // In pixels, which together take 1 to 4 bytes.
};
static_assert(sizeof(image_plane_edge_config_t) == 24);

extern "C" {

// Each gives 1 when `config` can be applied to a plane of such pixels, or of such a size, else 0.
MORZA_API uint32_t image_plane_edge_query_bpp_supported(const image_plane_edge_config_t* config,
                                                        uint32_t bpp);
MORZA_API uint32_t image_plane_edge_query_res_supported(const image_plane_edge_config_t* config,
                                                        uint32_t width, uint32_t height);
// Always 0.
MORZA_API uint32_t image_plane_edge_get_scratch_size();

// Fills the whole border, for whose memory the caller answers. `reserved` is not read, and
// `threads` may be null.
MORZA_API int image_plane_edge_apply(const image_plane_desc_t* desc, uint8_t* plane,
                                     const image_plane_edge_config_t* config, uint32_t reserved,
                                     const thread_info_t* threads);

// Fills as much of the border as lies within the outer plane. `origin` points at {x, y}, the inner
// plane's position in the outer one, and must agree with the two addresses.
MORZA_API int image_plane_edge_apply_safe(const image_plane_desc_t* inner_desc, uint8_t* inner,
                                          const image_plane_desc_t* outer_desc, uint8_t* outer,
                                          const image_plane_edge_config_t* config,
                                          const uint32_t* origin, uint32_t reserved,
                                          const thread_info_t* threads);

// The scalar twins. They check `threads`, but run on the calling thread. They alone refuse to fill
// the sides of a plane without rows.
MORZA_API int image_plane_edge_apply_ref(const image_plane_desc_t* desc, uint8_t* plane,
                                         const image_plane_edge_config_t* config, uint32_t reserved,
                                         const thread_info_t* threads);
MORZA_API int image_plane_edge_apply_safe_ref(const image_plane_desc_t* inner_desc, uint8_t* inner,
                                              const image_plane_desc_t* outer_desc, uint8_t* outer,
                                              const image_plane_edge_config_t* config,
                                              const uint32_t* origin, uint32_t reserved,
                                              const thread_info_t* threads);

}  // extern "C"
