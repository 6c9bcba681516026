// A frame laid over one buffer.
#pragma once

#include <cstdint>

#include "morza/image/format.h"
#include "morza/runtime/buf_desc.h"

// Owns nothing. It points into itself, so it is initialised in place and never copied or moved.
struct image_t {
  image_fmt_desc_t fmt_desc;
  uint32_t plane_offsets[IMAGE_MAX_PLANES];  // From the start of the buffer.
  buf_desc_t* buf_desc;                      // The one in use.
  image_plane_intf_t intf;
  buf_desc_t buf_desc_copy;
};

extern "C" {

// Lays the image out over its own copy of `buf`, which need not be mapped. Fails for a buffer with
// an offset, or too small for the planes.
MORZA_API int image_init(image_t* image, const image_fmt_desc_t* fmt_desc, const buf_desc_t* buf);
// The same over `buf` itself, which must outlive the image.
MORZA_API int image_init_internal(image_t* image, const image_fmt_desc_t* fmt_desc,
                                  buf_desc_t* buf);
// Does nothing.
MORZA_API void image_destroy(image_t* image);

// Null for a plane that the image lacks, and while its buffer is not mapped.
MORZA_API uint8_t* image_get_plane_ptr(const image_t* image, uint32_t plane);

// Fills the whole buffer, if it is mapped, with the low byte of `value`.
MORZA_API void image_mem_fill(const image_t* image, uint32_t value);

}  // extern "C"

namespace bv {

inline bool IsMapped(const image_t& image) { return image.buf_desc && image.buf_desc->ptr; }

// Writes all planes back from the data cache and drops them from it. Ignores an unmapped image.
void CleanCache(const image_t& image);

}  // namespace bv
