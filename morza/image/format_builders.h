// A named builder for each format: image_fmt_get_desc_ with the format filled in, or, for the names
// that end in _tp and the compressed formats, image_fmt_get_desc_tp_.
#pragma once

#include "morza/image/format.h"

extern "C" {

// Clear `out` first if descriptors are compared byte by byte, since unused plane entries keep
// their old contents.
MORZA_API int image_fmt_null_get_desc(image_fmt_desc_t* out);

// Two planes. The plain NV12 and NV21 builders are tight.
MORZA_API int image_fmt_nv12_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                      uint32_t scanlines, image_fmt_desc_t* out);
// For buffers with room for padding rows after the chroma too. ImageLimits::GetAlignedImageFmtDesc
// lays its linear frames out in this way.
MORZA_API int image_fmt_nv12_get_desc_padded(uint32_t width, uint32_t height, uint32_t stride,
                                             uint32_t scanlines, image_fmt_desc_t* out);
// Right only for memory without gaps between rows: in a frame 1366 wide, the second row starts at
// byte 1366.
MORZA_API int image_fmt_nv12_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// `scanlines` counts luma rows and must be at least `height`.
MORZA_API int image_fmt_nv21_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                      uint32_t scanlines, image_fmt_desc_t* out);
// Takes the same arguments as the tight form, so the compiler does not notice if one name is used
// for the other.
MORZA_API int image_fmt_nv21_get_desc_padded(uint32_t width, uint32_t height, uint32_t stride,
                                             uint32_t scanlines, image_fmt_desc_t* out);
MORZA_API int image_fmt_nv21_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// `last_plane_tight` takes one of the IMAGE_LAST_PLANE_ values. `stride` counts bytes, not
// samples.
MORZA_API int image_fmt_p010_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                      uint32_t scanlines, uint32_t last_plane_tight,
                                      image_fmt_desc_t* out);
// `width` counts pixels. Do not double it for the 16-bit samples.
MORZA_API int image_fmt_p010_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);

// Three planes.
MORZA_API int image_fmt_yuv444_planar_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                               uint32_t scanlines, uint32_t last_plane_tight,
                                               image_fmt_desc_t* out);
// Each plane takes width * height bytes.
MORZA_API int image_fmt_yuv444_planar_get_desc_tp(uint32_t width, uint32_t height,
                                                  image_fmt_desc_t* out);
// `stride` and `scanlines` hold for each of the three planes.
MORZA_API int image_fmt_rgb8_planar_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                             uint32_t scanlines, uint32_t last_plane_tight,
                                             image_fmt_desc_t* out);
MORZA_API int image_fmt_rgb8_planar_get_desc_tp(uint32_t width, uint32_t height,
                                                image_fmt_desc_t* out);
// Five uint32_t arguments stand in a row, so the compiler does not catch a swapped order.
MORZA_API int image_fmt_bgr8_planar_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                             uint32_t scanlines, uint32_t last_plane_tight,
                                             image_fmt_desc_t* out);
MORZA_API int image_fmt_bgr8_planar_get_desc_tp(uint32_t width, uint32_t height,
                                                image_fmt_desc_t* out);

// One plane.
MORZA_API int image_fmt_nv12_y_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t scanlines, image_fmt_desc_t* out);
// Also fits over the buffer of a whole NV12 frame, because the luma comes first there and
// image_init accepts a buffer larger than the planes.
MORZA_API int image_fmt_nv12_y_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// Halve both sides of the frame's size before the call.
MORZA_API int image_fmt_nv12_uv_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                         uint32_t scanlines, image_fmt_desc_t* out);
MORZA_API int image_fmt_nv12_uv_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// bv::HasNvLuma accepts this format as well as NV12_Y.
MORZA_API int image_fmt_nv21_y_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t scanlines, image_fmt_desc_t* out);
MORZA_API int image_fmt_nv21_y_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// In a whole frame the chroma starts after the luma, and image_init wants an offset of zero, so an
// image of the chroma alone needs a buffer descriptor that begins there.
MORZA_API int image_fmt_nv21_vu_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                         uint32_t scanlines, image_fmt_desc_t* out);
MORZA_API int image_fmt_nv21_vu_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// Fails for an odd size, like the whole P010 frame.
MORZA_API int image_fmt_p010_y_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t scanlines, image_fmt_desc_t* out);
// 1280x720 takes 1280 * 2 * 720 = 1843200 bytes.
MORZA_API int image_fmt_p010_y_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// `width` counts chroma pairs, not bytes: 960 for a frame 1920 wide.
MORZA_API int image_fmt_p010_uv_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                         uint32_t scanlines, image_fmt_desc_t* out);
// 960x540 takes 960 * 4 * 540 = 2073600 bytes.
MORZA_API int image_fmt_p010_uv_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// Pass three times the width in pixels. `height` stays in rows.
MORZA_API int image_fmt_yuv444_packed_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                               uint32_t scanlines, image_fmt_desc_t* out);
// 640x480 pixels are passed as 1920 and 480, and take 921600 bytes, as in the planar form.
MORZA_API int image_fmt_yuv444_packed_get_desc_tp(uint32_t width, uint32_t height,
                                                  image_fmt_desc_t* out);
// 1280 pixels make a `width` of 3840, and `stride` must be no less.
MORZA_API int image_fmt_rgb888_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t scanlines, image_fmt_desc_t* out);
MORZA_API int image_fmt_rgb888_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// Differs from RGB888 in the order of the colour bytes, which no size reveals.
MORZA_API int image_fmt_bgr888_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t scanlines, image_fmt_desc_t* out);
MORZA_API int image_fmt_bgr888_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out);

// Compressed.
MORZA_API int image_fmt_nv12_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// Ends before the chroma metadata, so it needs less room than the whole frame of the same size.
MORZA_API int image_fmt_nv12_y_mosa_get_desc(uint32_t width, uint32_t height,
                                             image_fmt_desc_t* out);
MORZA_API int image_fmt_nv21_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out);
MORZA_API int image_fmt_nv21_y_mosa_get_desc(uint32_t width, uint32_t height,
                                             image_fmt_desc_t* out);
// Luma and chroma have no planes of their own here: plane 0 spans the whole frame.
MORZA_API int image_fmt_p010_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out);
MORZA_API int image_fmt_p010_y_mosa_get_desc(uint32_t width, uint32_t height,
                                             image_fmt_desc_t* out);
// Its twin is P010, so going to the linear form loses the fact that the frame was ZR10.
MORZA_API int image_fmt_zr10_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out);
// The format that image_fmt_to_luma_ gives for ZR10_MOSA.
MORZA_API int image_fmt_zr10_y_mosa_get_desc(uint32_t width, uint32_t height,
                                             image_fmt_desc_t* out);

}  // extern "C"
