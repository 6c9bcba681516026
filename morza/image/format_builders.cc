/*
 * Gives each image format its own C function, which fixes the format value and passes the other
 * arguments on. The shared function's result comes back as it is, zero for success, so the size
 * checks and the layout all happen there. The functions keep no state and can be called in any
 * order. Linear formats come in two forms, one for rows with a given stride and scanlines and one
 * for rows without gaps, while compressed formats need only a size, since their layout follows
 * from it.
 */
#include "morza/image/format_builders.h"

// The flag concerns frames of several planes. The one-plane builders below pass kTight only to
// fill the argument, and their `scanlines` still counts.
constexpr uint32_t kTight = IMAGE_LAST_PLANE_TIGHT;
constexpr uint32_t kPadded = IMAGE_LAST_PLANE_PADDED;

// There is no size to ask the caller for, so zeros are passed.
int image_fmt_null_get_desc(image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NULL, 0, 0, out);
}

// Suits a buffer that stops right after the last chroma row. For 1920x1080 with stride 2048 and
// scanlines 1088, luma takes 2048 * 1088 = 2228224 bytes and the chroma after it 2048 * 540 =
// 1105920.
int image_fmt_nv12_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                            image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_NV12, width, height, stride, scanlines, kTight, out);
}

// Differs from image_fmt_nv12_get_desc in the flag alone, so the same four numbers can need a
// larger buffer.
int image_fmt_nv12_get_desc_padded(uint32_t width, uint32_t height, uint32_t stride,
                                   uint32_t scanlines, image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_NV12, width, height, stride, scanlines, kPadded, out);
}

// 1920x1080 comes to 1920 * 1080 * 3 / 2 = 3110400 bytes.
int image_fmt_nv12_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV12, width, height, out);
}

// Laid out as NV12, but with V before U in each chroma pair. The sizes are equal, so a size check
// cannot tell the two apart.
int image_fmt_nv21_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                            image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_NV21, width, height, stride, scanlines, kTight, out);
}

// image_init compares the size of all planes with the buffer, so a buffer that ends at the last
// chroma row can be refused with this form and accepted with the tight one.
int image_fmt_nv21_get_desc_padded(uint32_t width, uint32_t height, uint32_t stride,
                                   uint32_t scanlines, image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_NV21, width, height, stride, scanlines, kPadded, out);
}

// At 1280x720 the chroma starts at byte 921600 and the frame ends at 1382400.
int image_fmt_nv21_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV21, width, height, out);
}

// One function serves both endings here, because the caller's flag goes through as given. Samples
// take 16 bits, so a frame 1920 wide needs a stride of at least 3840.
int image_fmt_p010_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                            uint32_t last_plane_tight, image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_P010, width, height, stride, scanlines, last_plane_tight,
                             out);
}

// Twice the bytes of NV12: 6220800 for 1920x1080.
int image_fmt_p010_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_P010, width, height, out);
}

// Chroma has the full size here, so an odd width or height is accepted, unlike in the 4:2:0
// frames.
int image_fmt_yuv444_planar_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                     uint32_t scanlines, uint32_t last_plane_tight,
                                     image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_YUV444_PLANAR, width, height, stride, scanlines,
                             last_plane_tight, out);
}

// 640x480 gives three planes of 307200 bytes, at offsets 0, 307200 and 614400.
int image_fmt_yuv444_planar_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_YUV444_PLANAR, width, height, out);
}

// A tight frame drops the padding rows of the third plane alone. The first two keep theirs, since
// they set where the next plane starts.
int image_fmt_rgb8_planar_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                   uint32_t scanlines, uint32_t last_plane_tight,
                                   image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_RGB8_PLANAR, width, height, stride, scanlines,
                             last_plane_tight, out);
}

// Takes no flag: without padding rows, both endings are the same.
int image_fmt_rgb8_planar_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_RGB8_PLANAR, width, height, out);
}

// Only the format value separates this from the RGB8 builder, so the sizes come out alike.
int image_fmt_bgr8_planar_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                   uint32_t scanlines, uint32_t last_plane_tight,
                                   image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_BGR8_PLANAR, width, height, stride, scanlines,
                             last_plane_tight, out);
}

int image_fmt_bgr8_planar_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_BGR8_PLANAR, width, height, out);
}

// The size must be even although no chroma is described, as for the whole frame.
int image_fmt_nv12_y_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                              image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_NV12_Y, width, height, stride, scanlines, kTight, out);
}

int image_fmt_nv12_y_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV12_Y, width, height, out);
}

// Takes the size of the chroma, not of the frame: 960x540 for a frame of 1920x1080. Each sample is
// a pair of two bytes, so the stride must be at least 1920 there.
int image_fmt_nv12_uv_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                               image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_NV12_UV, width, height, stride, scanlines, kTight, out);
}

// An odd size passes: 961x541 is the chroma of a 1922x1082 frame.
int image_fmt_nv12_uv_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV12_UV, width, height, out);
}

// Has the layout of NV12_Y, but its own format value, by which bv::IsWholeOrLumaOf matches a luma
// plane to its whole frame.
int image_fmt_nv21_y_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                              image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_NV21_Y, width, height, stride, scanlines, kTight, out);
}

int image_fmt_nv21_y_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV21_Y, width, height, out);
}

int image_fmt_nv21_vu_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                               image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_NV21_VU, width, height, stride, scanlines, kTight, out);
}

int image_fmt_nv21_vu_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV21_VU, width, height, out);
}

// The width still counts samples: 1920 of them fill 3840 bytes.
int image_fmt_p010_y_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                              image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_P010_Y, width, height, stride, scanlines, kTight, out);
}

int image_fmt_p010_y_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_P010_Y, width, height, out);
}

// A pair takes four bytes, so 960 samples fill 3840 bytes, as much as a luma row of the whole
// frame. image_fmt_to_luma_ returns this format unchanged, unlike the 8-bit chroma formats.
int image_fmt_p010_uv_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                               image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_P010_UV, width, height, stride, scanlines, kTight, out);
}

int image_fmt_p010_uv_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_P010_UV, width, height, out);
}

// A row of 640 pixels is passed as a width of 1920, and the stride must cover that.
int image_fmt_yuv444_packed_get_desc(uint32_t width, uint32_t height, uint32_t stride,
                                     uint32_t scanlines, image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_YUV444_PACKED, width, height, stride, scanlines, kTight,
                             out);
}

int image_fmt_yuv444_packed_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_YUV444_PACKED, width, height, out);
}

int image_fmt_rgb888_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                              image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_RGB888, width, height, stride, scanlines, kTight, out);
}

int image_fmt_rgb888_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_RGB888, width, height, out);
}

int image_fmt_bgr888_get_desc(uint32_t width, uint32_t height, uint32_t stride, uint32_t scanlines,
                              image_fmt_desc_t* out) {
  return image_fmt_get_desc_(IMAGE_FMT_BGR888, width, height, stride, scanlines, kTight, out);
}

int image_fmt_bgr888_get_desc_tp(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_BGR888, width, height, out);
}

// Goes through the _tp function because a stride and scanlines would be ignored. An odd size is
// refused for a whole frame, while image_fmt_mosa_get_desc_ takes it.
int image_fmt_nv12_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV12_MOSA, width, height, out);
}

// An odd size passes, as the parity rule covers only linear luma.
int image_fmt_nv12_y_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV12_Y_MOSA, width, height, out);
}

int image_fmt_nv21_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV21_MOSA, width, height, out);
}

int image_fmt_nv21_y_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_NV21_Y_MOSA, width, height, out);
}

int image_fmt_p010_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_P010_MOSA, width, height, out);
}

int image_fmt_p010_y_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_P010_Y_MOSA, width, height, out);
}

// The enum has no linear ZR10, which is why image_fmt_to_mosa_inv_ answers P010 for it.
int image_fmt_zr10_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_ZR10_MOSA, width, height, out);
}

int image_fmt_zr10_y_mosa_get_desc(uint32_t width, uint32_t height, image_fmt_desc_t* out) {
  return image_fmt_get_desc_tp_(IMAGE_FMT_ZR10_Y_MOSA, width, height, out);
}
