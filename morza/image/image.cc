/*
 * Lays an image over a buffer: works out where each plane starts, and hands out plane pointers
 * directly and through the callbacks in `intf`. image_init copies the buffer descriptor, then
 * shares image_init_internal with callers that bring their own. One of the two must succeed first,
 * since the other functions rely on the layout it stores.
 */
#include "morza/image/image.h"

#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

namespace {

// get_plane_desc hands out a pointer into the image and leaves the caller's descriptor unfilled,
// so the result lives only as long as the image.
image_plane_intf_t InterfaceOf(image_t* image) {
  return {
      .ctx = image,
      .get_plane_desc = [](void* ctx, uint32_t plane, image_plane_desc_t*,
                           const image_plane_desc_t** out,
                           int32_t) { *out = &static_cast<image_t*>(ctx)->fmt_desc.planes[plane]; },
      .get_const_plane_ptr = [](void* ctx, uint32_t plane) -> const uint8_t* {
        return image_get_plane_ptr(static_cast<image_t*>(ctx), plane);
      },
      .get_plane_ptr =
          [](void* ctx, uint32_t plane) {
            return image_get_plane_ptr(static_cast<image_t*>(ctx), plane);
          },
      .get_num_planes = [](void* ctx) { return static_cast<image_t*>(ctx)->fmt_desc.num_planes; },
  };
}

}  // namespace

int image_init(image_t* image, const image_fmt_desc_t* fmt_desc, const buf_desc_t* buf) {
  if (!image) return BV_FAILED;
  if (int rc = buf_desc_init_from_desc(&image->buf_desc_copy, buf)) return rc;
  return image_init_internal(image, fmt_desc, &image->buf_desc_copy);
}

int image_init_internal(image_t* image, const image_fmt_desc_t* fmt_desc, buf_desc_t* buf) {
  if (!image || !fmt_desc || !buf) return BV_FAILED;
  BV_REQUIRE(buf->offset == 0, BV_FAILED, "%s: buf desc with non-zero offset not supported\n",
             __func__);
  image->intf = InterfaceOf(image);
  // The count is checked first: Planes stops at IMAGE_MAX_PLANES, so the size would not expose a
  // larger count, and the loop below would run past `plane_offsets`.
  if (fmt_desc->num_planes > IMAGE_MAX_PLANES || bv::FrameSize(*fmt_desc) > buf->size) {
    return BV_FAILED;
  }

  image->fmt_desc = *fmt_desc;
  image->plane_offsets[0] = 0;
  // A tightly packed NV12 frame of 1920x1080 gets the offsets 0 and 2073600.
  for (uint32_t i = 1; i < fmt_desc->num_planes; ++i) {
    image->plane_offsets[i] = image->plane_offsets[i - 1] + bv::PlaneSize(fmt_desc->planes[i - 1]);
  }
  // Kept as a pointer, so a `ptr` set in this descriptor later is seen at once.
  image->buf_desc = buf;
  return BV_OK;
}

void image_destroy(image_t* /*image*/) {}

uint8_t* image_get_plane_ptr(const image_t* image, uint32_t plane) {
  if (!image || !bv::IsMapped(*image) || plane >= image->fmt_desc.num_planes) return nullptr;
  const buf_desc_t& buf = *image->buf_desc;
  return static_cast<uint8_t*>(buf.ptr) + buf.offset + image->plane_offsets[plane];
}

void image_mem_fill(const image_t* image, uint32_t value) {
  if (image && bv::IsMapped(*image)) {
    bv_opt_memset(image->buf_desc->ptr, value, image->buf_desc->size);
  }
}

void bv::CleanCache(const image_t& image) {
  // The planes lie end to end from plane 0, so one range covers them.
  CleanCache(image_get_plane_ptr(&image, 0), image_fmt_desc_get_total_plane_size(&image.fmt_desc));
}
