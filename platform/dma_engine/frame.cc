/*
 * Converts whole frames between linear rows and the stored layout, and extends stored frames
 * downwards. Encode and Decode pick a row codec once, then ForEachPlane works out where the luma
 * and any chroma lie in both forms and hands each plane to a visitor that loops over its rows. Pad
 * uses the same walk but copies stored rows in place, without a codec. No state is kept between
 * calls. The helpers dereference FamilyOf's result unchecked, so a record must have passed
 * DescribesFrame first.
 */
#include "platform/dma_engine/frame.h"

#include <hwy/cache_control.h>

#include <cstring>

#include "morza/image/mosa_layout.h"
#include "platform/dma_engine/rows.h"

namespace standin::dma {
namespace {

struct Family {
  DmaFormat full, luma_only;
  mosa_layout_t layout;
  Storage storage;
  // These widths give the row codecs whole vector steps: 32 samples are two steps of 16, and 48
  // are 16 groups of three. The heights are even, so halving them for chroma leaves no remainder.
  uint32_t tile_width, tile_height;
};

constexpr Family kFamilies[] = {
    {DMA_FMT_NV12, DMA_FMT_NV12_Y, MOSA_LAYOUT_8BIT, Storage::kBytes, 32, 8},
    {DMA_FMT_P010, DMA_FMT_P010_Y, MOSA_LAYOUT_16BIT, Storage::kWords, 32, 4},
    {DMA_FMT_ZR10, DMA_FMT_ZR10_Y, MOSA_LAYOUT_10BIT_PACKED, Storage::kPacked, 48, 4},
};

const Family* FamilyOf(DmaFormat format) {
  for (const Family& family : kFamilies) {
    if (format == family.full || format == family.luma_only) return &family;
  }
  return nullptr;
}

// Where the luma or the chroma lies in both frames, in bytes. A row of either has as many samples
// as the frame is wide.
struct Plane {
  size_t meta_offset;  // The metadata ends where the rows start.
  size_t offset, stride;
  size_t linear_offset, linear_stride;
  size_t subsampling;  // Rows of the frame to each of the plane's.
  size_t rows;
};

size_t LinearSampleBytes(const DmaFrameProps& props) {
  // `extended` makes the linear side one byte per sample even for the ten-bit formats; the stored
  // side does not change.
  return props.extended || FamilyOf(props.base.format)->storage == Storage::kBytes ? 1 : 2;
}

RowCodec CodecOf(const DmaFrameProps& props) {
  // A frame this large would push all else out of the cache, which a real engine never does.
  constexpr uint32_t kMostCachedPixels = 4 << 20;
  // Widened before multiplying, as the product of two 16-bit sizes can overflow an int. 1920x1088
  // is 2088960 pixels and stays below the limit of 4194304, while 3840x2160 is 8294400 and exceeds
  // it.
  const bool past_cache = uint32_t{props.base.width} * props.base.height > kMostCachedPixels;
  return CodecFor(FamilyOf(props.base.format)->storage, LinearSampleBytes(props), past_cache);
}

template <class Visit>
void ForEachPlane(const DmaFrameProps& props, Visit visit) {
  const DmaBaseProps& frame = props.base;
  const mosa_layout_t layout = FamilyOf(frame.format)->layout;
  // The record's stride counts samples, not bytes: a stride of 2048 is 4096 bytes for two-byte
  // samples.
  const size_t linear_stride = frame.stride * LinearSampleBytes(props);
  const auto plane = [&](mosa_sub_plane_t index, size_t first_linear_row, size_t subsampling) {
    const plane_size_rule_t& rule = mosa_plane_size_rules[layout][index];
    Plane result;
    // The sub-plane just before the rows holds their metadata, so the same call with `index - 1`
    // gives its start.
    result.meta_offset = bv::MosaFrameSize(layout, frame.width, frame.height, index - 1);
    result.offset = bv::MosaFrameSize(layout, frame.width, frame.height, index);
    result.stride = bv::MosaSubPlaneOf(rule, frame.width, frame.height).stride;
    result.linear_offset = first_linear_row * linear_stride;
    result.linear_stride = linear_stride;
    result.subsampling = subsampling;
    result.rows = frame.height / subsampling;
    return result;
  };
  visit(plane(MOSA_LUMA, 0, 1));
  // Linear chroma starts below the luma and its extra rows: with a height of 720 and 16 extra
  // rows, at row 736.
  if (HasChroma(frame.format)) visit(plane(MOSA_CHROMA, frame.height + frame.extra_rows, 2));
}

}  // namespace

bool DescribesFrame(const DmaBaseProps& props) {
  const Family* family = FamilyOf(props.format);
  // Zero passes the remainder tests, so it is excluded separately; Pad relies on there being a
  // last row to repeat. A width of 1280 suits P010 but not ZR10, as 1280 = 26 * 48 + 32.
  return family && props.width > 0 && props.width % family->tile_width == 0 && props.height > 0 &&
         props.height % family->tile_height == 0;
}

bool HasChroma(DmaFormat format) {
  const Family* family = FamilyOf(format);
  return family && format == family->full;
}

bool Encode(const DmaFrameProps& props) {
  // With a shorter stride the linear rows would overlap. Checked before anything is written.
  if (props.base.stride < props.base.width) return false;
  const auto* linear = static_cast<const uint8_t*>(props.base.src);
  auto* mosa = static_cast<uint8_t*>(props.base.dst);
  const RowFunction encode = CodecOf(props).encode;
  ForEachPlane(props, [&](const Plane& plane) {
    std::memset(mosa + plane.meta_offset, 0, plane.offset - plane.meta_offset);
    for (size_t y = 0; y < plane.rows; ++y) {
      encode(linear + plane.linear_offset + y * plane.linear_stride,
             mosa + plane.offset + y * plane.stride, props.base.width);
    }
  });
  // Streamed stores are weakly ordered, so they are flushed before the frame is reported as done.
  // This runs whichever codec was used.
  hwy::FlushStream();
  return true;
}

bool Decode(const DmaFrameProps& props) {
  if (props.base.stride < props.base.width) return false;
  const auto* mosa = static_cast<const uint8_t*>(props.base.src);
  auto* linear = static_cast<uint8_t*>(props.base.dst);
  const RowFunction decode = CodecOf(props).decode;
  ForEachPlane(props, [&](const Plane& plane) {
    for (size_t y = 0; y < plane.rows; ++y) {
      decode(mosa + plane.offset + y * plane.stride,
             linear + plane.linear_offset + y * plane.linear_stride, props.base.width);
    }
  });
  hwy::FlushStream();
  return true;
}

bool Pad(const DmaFrameProps& props) {
  // Every layout has room for the next multiple of this many rows.
  constexpr uint32_t kSpareRowsAlign = 16;
  const uint32_t padded_height = props.base.height + props.pad_rows;
  // From 1080 rows, 8 more reach 1088, the next multiple of 16, and are accepted; 16 more would
  // make 1096 and are refused.
  if (!props.pad || padded_height > bv::RoundUp(props.base.height, kSpareRowsAlign)) return false;
  ForEachPlane(props, [&](const Plane& plane) {
    uint8_t* rows = static_cast<uint8_t*>(props.base.dst) + plane.offset;
    // Going from 1080 to 1088 rows fills luma rows 1080 to 1087 and chroma rows 540 to 543. Whole
    // strides are copied, so the storage format does not matter. With no rows to add, the loop
    // does nothing and Pad succeeds.
    for (size_t y = plane.rows; y < padded_height / plane.subsampling; ++y) {
      std::memcpy(rows + y * plane.stride, rows + (plane.rows - 1) * plane.stride, plane.stride);
    }
  });
  return true;
}

}  // namespace standin::dma
