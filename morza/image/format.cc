/*
 * Describes how a frame of a given format lies in memory, and maps formats to their compressed,
 * linear or luma counterparts. A format's value indexes a table of traits, from which
 * image_fmt_get_desc_ either builds the linear planes or passes a compressed format on to
 * image_fmt_mosa_get_desc_. The tight variant only works out the smallest stride and then takes
 * the same path. The checks come before the first write, so a refused request leaves the output as
 * it was.
 */
#include "morza/image/format.h"

#include "morza/image/mosa_layout.h"

namespace {

enum Parity { kAnySize, kEvenSize };

// Linear formats leave `layout` at its zero value and compressed ones have a `bpp` of 0, so each
// field has meaning for one kind only.
struct Traits {
  uint32_t num_planes;  // Two are luma and half-size chroma. Sub-planes, if compressed.
  uint32_t bpp;         // Of the first plane of a linear format.
  Parity parity;
  mosa_layout_t layout;  // Of a compressed format.
};

constexpr Traits Linear(uint32_t num_planes, uint32_t bpp, Parity parity) {
  return {num_planes, bpp, parity};
}

constexpr Traits FullMosa(mosa_layout_t layout) {
  return {MOSA_NUM_SUB_PLANES, 0, kEvenSize, layout};
}

// Without half-size chroma there is nothing to halve, so odd sizes are allowed, unlike in
// FullMosa.
constexpr Traits LumaMosa(mosa_layout_t layout) {
  return {MOSA_NUM_LUMA_SUB_PLANES, 0, kAnySize, layout};
}

// Indexed by the format's value, so the rows must keep the order of the enum. A row left out would
// shift those after it and leave zeros at the end, without an error from the compiler.
constexpr Traits kTraits[IMAGE_NUM_FMTS] = {
    Linear(0, 0, kAnySize),              // NULL
    Linear(2, 1, kEvenSize),             // NV12
    Linear(1, 1, kEvenSize),             // NV12_Y
    Linear(1, 2, kAnySize),              // NV12_UV
    Linear(2, 1, kEvenSize),             // NV21
    Linear(1, 1, kEvenSize),             // NV21_Y
    Linear(1, 2, kAnySize),              // NV21_VU
    FullMosa(MOSA_LAYOUT_8BIT),          // NV12_MOSA
    LumaMosa(MOSA_LAYOUT_8BIT),          // NV12_Y_MOSA
    FullMosa(MOSA_LAYOUT_8BIT),          // NV21_MOSA
    LumaMosa(MOSA_LAYOUT_8BIT),          // NV21_Y_MOSA
    Linear(3, 1, kAnySize),              // YUV444_PLANAR
    Linear(1, 1, kAnySize),              // YUV444_PACKED
    Linear(3, 1, kAnySize),              // RGB8_PLANAR
    Linear(1, 1, kAnySize),              // RGB888
    Linear(3, 1, kAnySize),              // BGR8_PLANAR
    Linear(1, 1, kAnySize),              // BGR888
    Linear(2, 2, kEvenSize),             // P010
    Linear(1, 2, kEvenSize),             // P010_Y
    Linear(1, 4, kAnySize),              // P010_UV
    FullMosa(MOSA_LAYOUT_16BIT),         // P010_MOSA
    LumaMosa(MOSA_LAYOUT_16BIT),         // P010_Y_MOSA
    FullMosa(MOSA_LAYOUT_10BIT_PACKED),  // ZR10_MOSA
    LumaMosa(MOSA_LAYOUT_10BIT_PACKED),  // ZR10_Y_MOSA
};

struct FormatPair {
  image_fmt_t from, to;
};

// Compressed to linear. A linear format's compressed form is the first that leads to it.
constexpr FormatPair kDecodesTo[] = {
    {IMAGE_FMT_NV12_MOSA, IMAGE_FMT_NV12}, {IMAGE_FMT_NV12_Y_MOSA, IMAGE_FMT_NV12_Y},
    {IMAGE_FMT_NV21_MOSA, IMAGE_FMT_NV21}, {IMAGE_FMT_NV21_Y_MOSA, IMAGE_FMT_NV21_Y},
    {IMAGE_FMT_P010_MOSA, IMAGE_FMT_P010}, {IMAGE_FMT_P010_Y_MOSA, IMAGE_FMT_P010_Y},
    {IMAGE_FMT_ZR10_MOSA, IMAGE_FMT_P010}, {IMAGE_FMT_ZR10_Y_MOSA, IMAGE_FMT_P010_Y},
};

constexpr FormatPair kLumaOf[] = {
    {IMAGE_FMT_NV12, IMAGE_FMT_NV12_Y},           {IMAGE_FMT_NV12_UV, IMAGE_FMT_NV12_Y},
    {IMAGE_FMT_NV21, IMAGE_FMT_NV21_Y},           {IMAGE_FMT_NV21_VU, IMAGE_FMT_NV21_Y},
    {IMAGE_FMT_NV12_MOSA, IMAGE_FMT_NV12_Y_MOSA}, {IMAGE_FMT_NV21_MOSA, IMAGE_FMT_NV21_Y_MOSA},
    {IMAGE_FMT_P010, IMAGE_FMT_P010_Y},           {IMAGE_FMT_P010_MOSA, IMAGE_FMT_P010_Y_MOSA},
    {IMAGE_FMT_ZR10_MOSA, IMAGE_FMT_ZR10_Y_MOSA},
};

// The unsigned cast turns negative values into large ones, so one comparison refuses both ends.
bool IsKnown(image_fmt_t fmt) { return static_cast<uint32_t>(fmt) < IMAGE_NUM_FMTS; }

int Describe(image_fmt_t fmt, uint32_t width, uint32_t height, uint32_t num_planes,
             image_fmt_desc_t* out) {
  out->fmt = fmt;
  out->width = width;
  out->height = height;
  out->num_planes = num_planes;
  return BV_OK;
}

}  // namespace

uint32_t image_plane_desc_get_byte_width(const image_plane_desc_t* plane) {
  return plane ? bv::ByteWidth(*plane) : 0;
}

uint32_t image_fmt_desc_get_total_plane_size(const image_fmt_desc_t* desc) {
  // Read as signed, a plane count with its top bit set is negative and gives 0, as an empty
  // description does.
  return desc && static_cast<int32_t>(desc->num_planes) > 0 ? bv::FrameSize(*desc) : 0;
}

// Goes either way, but not always back: ZR10_MOSA leads to P010, and P010 leads to P010_MOSA,
// whose row comes first. A format without a counterpart is returned unchanged.
image_fmt_t image_fmt_to_mosa_inv_(image_fmt_t fmt) {
  for (const auto [compressed, linear] : kDecodesTo) {
    if (fmt == compressed) return linear;
    if (fmt == linear) return compressed;
  }
  return fmt;
}

// A format that is not in the table, such as one that is luma already, comes back as it is.
image_fmt_t image_fmt_to_luma_(image_fmt_t fmt) {
  for (const auto [whole, luma] : kLumaOf) {
    if (fmt == whole) return luma;
  }
  return fmt;
}

int image_fmt_get_desc_(image_fmt_t fmt, uint32_t width, uint32_t height, uint32_t stride,
                        uint32_t scanlines, uint32_t last_plane_tight, image_fmt_desc_t* out) {
  if (!IsKnown(fmt) || !out) return BV_FAILED;
  if (fmt == IMAGE_FMT_NULL) return Describe(fmt, 0, 0, 0, out);
  const Traits& traits = kTraits[fmt];
  // Stands before the branch for compressed formats, so that it holds for them too. They ignore
  // the stride, the scanlines and the last-plane flag.
  if (traits.parity == kEvenSize && (width % 2 != 0 || height % 2 != 0)) return BV_FAILED;
  if (bv::IsCompressed(fmt)) return image_fmt_mosa_get_desc_(fmt, width, height, out);

  const image_plane_desc_t first = {width, height, {traits.bpp, 1}, stride, scanlines};
  // Checking the first plane is enough: the others are either equal to it or, as interleaved
  // chroma, have half the pixels at twice the bytes.
  if (bv::ByteWidth(first) > stride || height > scanlines) return BV_FAILED;

  std::fill_n(out->planes, traits.num_planes, first);
  // For NV12 of height 1080 with 1088 scanlines, the chroma plane gets 544 scanlines when padded
  // and 540 when tight. A format with a single plane keeps its padding whatever the flag says.
  const uint32_t last_scanlines = last_plane_tight ? height : scanlines;
  if (traits.num_planes == 2) {
    out->planes[1] = {width / 2, height / 2, {2 * traits.bpp, 1}, stride, last_scanlines / 2};
  } else if (traits.num_planes == 3) {
    out->planes[2].scanlines = last_scanlines;
  }
  return Describe(fmt, width, height, traits.num_planes, out);
}

int image_fmt_get_desc_tp_(image_fmt_t fmt, uint32_t width, uint32_t height,
                           image_fmt_desc_t* out) {
  // Must come before the table is indexed below; the same check in image_fmt_get_desc_ would be
  // too late.
  if (!IsKnown(fmt)) return BV_FAILED;
  // A stride that wraps is below the true byte width, and is refused as such.
  const uint32_t stride = width * kTraits[fmt].bpp;
  return image_fmt_get_desc_(fmt, width, height, stride, height, IMAGE_LAST_PLANE_TIGHT, out);
}

int image_fmt_mosa_get_desc_(image_fmt_t fmt, uint32_t width, uint32_t height,
                             image_fmt_desc_t* out) {
  if (!bv::IsCompressed(fmt) || !out) return BV_FAILED;
  const Traits& traits = kTraits[fmt];
  // The total is computed in 64 bits, so a frame too large for the 32-bit fields is refused
  // instead of wrapping.
  const uint64_t total = bv::MosaFrameSize(traits.layout, width, height, traits.num_planes);
  if (!bv::FitsU32(total)) return BV_FAILED;

  const auto size = static_cast<uint32_t>(total);
  // The whole compressed frame is described as one row of bytes, so its width, its stride and its
  // size are the same number. The sub-planes count towards the total but are not listed.
  out->planes[0] = {.width = size, .height = 1, .bpp = {1, 1}, .stride = size, .scanlines = 1};
  return Describe(fmt, width, height, 1, out);
}
