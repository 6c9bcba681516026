/*
 * Translates use cases and images into the engine's frame records and calls its entries with them.
 * Each call builds a record of its own, so the one thing that lasts between calls is the session
 * handle. Opening and the L2 query build the same record from the use case, while transfers and
 * padding take format, size and addresses from the images.
 */
#include "morza/mosadma/impl_v3p0.h"

#include "morza/mosadma/formats.h"
#include "morza/runtime/log.h"

namespace bv::mosadma_app {
namespace {

// In rows.
constexpr uint32_t kMaxPadAlignment = 16;

// The builders fill a record that holds its defaults.

bool GetDmaPropCommon(const UsecaseParams& usecase, image_fmt_t mosa_fmt, uint32_t width,
                      uint32_t height, DmaFrameProps& props) {
  const MosaFormat* format = FindMosaFormat(mosa_fmt);
  BV_REQUIRE(format, false, "%s: Invalid format\n", __func__);
  // Rounds up to what the engine really moves: 1000x1082 in NV12 becomes 1024x1088. In an aligned
  // use case the sizes are expected to be whole tiles already.
  props.base.width = usecase.unaligned ? RoundUp(width, format->tile.width) : width;
  props.base.height = usecase.unaligned ? RoundUp(height, format->tile.height) : height;
  props.base.format = format->code;
  return true;
}

bool GetOpenDmaProp(const UsecaseParams& usecase, DmaFrameProps& props) {
  props.extended = IsExtendedPair(usecase.fmt_desc);
  return GetDmaPropCommon(usecase, usecase.fmt_desc.mosa_fmt(), usecase.width, usecase.height,
                          props);
}

// `encode` tells which of the two images is the linear one; source and destination stay as given.
bool GetFrameDmaProp(const UsecaseParams& usecase, const image_t& src, const image_t& dst,
                     bool encode, DmaFrameProps& props) {
  const image_fmt_desc_t& linear = (encode ? src : dst).fmt_desc;
  const image_fmt_desc_t& mosa = (encode ? dst : src).fmt_desc;
  if (!GetDmaPropCommon(usecase, mosa.fmt, mosa.width, mosa.height, props)) return false;

  const image_plane_desc_t& luma = linear.planes[0];
  // Turns the stride from bytes into pixels: with a bpp numerator of 2, 3840 becomes 1920. The
  // limit below therefore applies to pixels.
  const uint32_t stride = luma.stride / luma.bpp.num;
  BV_REQUIRE(stride <= UINT16_MAX && luma.scanlines <= UINT16_MAX, false,
             "%s: Linear stride %lu and scanlines %lu must not exceed %d\n", __func__, stride,
             luma.scanlines, UINT16_MAX);
  props.base.src = image_get_plane_ptr(&src, 0);
  props.base.dst = image_get_plane_ptr(&dst, 0);
  props.base.stride = props.linear_stride = stride;
  // The scanlines must reach the rounded height, or this wraps. That is why the limits ask for
  // scanlines in whole tiles when the height may be any even number. Height 1082 with 1104
  // scanlines gives 1104 - 1088 = 16.
  props.base.extra_rows = luma.scanlines - props.base.height;
  // Goes by the frames, since a P010 use case may be handed an NV12 frame.
  props.extended = IsExtendedPair({linear.fmt, mosa.fmt});
  props.linear_format = linear.fmt;
  return true;
}

bool GetPadDmaProp(const UsecaseParams& usecase, const image_t& image, uint32_t alignment,
                   DmaFrameProps& props) {
  BV_REQUIRE(alignment <= kMaxPadAlignment, false,
             "%s: Height padding alignment %lu exceeds maximum allowed %d\n", __func__, alignment,
             kMaxPadAlignment);
  const image_fmt_desc_t& desc = image.fmt_desc;
  if (!GetDmaPropCommon(usecase, desc.fmt, desc.width, desc.height, props)) return false;
  props.base.src = props.base.dst = image_get_plane_ptr(&image, 0);
  props.pad = true;
  // Counts from the height in whole tiles. An NV12 frame of 1080 rows padded to 16 gives 1088 -
  // 1080 = 8, while an alignment of 8 always gives 0, as the tiles are that high.
  props.pad_rows = RoundUp(props.base.height, alignment) - props.base.height;
  return true;
}

bool CheckBufDesc(const BufDesc& scratch, const BufProp& required) {
  BV_REQUIRE(IsAligned(scratch.addr, required.alignment), false,
             "%s: Provided scratch buffer address not aligned to %zu\n", __func__,
             required.alignment);
  BV_REQUIRE(required.size <= scratch.size, false,
             "%s: Provided scratch buffer does not meet required size of %zu\n", __func__,
             required.size);
  return true;
}

}  // namespace

using enum Status;

ImplV3p0::~ImplV3p0() {
  // A destructor cannot report the failure, so it is logged and the engine session stays open.
  if (IsOpen() && CloseDmaApp() != kOk) {
    BV_LOG_ERROR("%s: Failed to close the mosadma application\n", __func__);
  }
}

Status ImplV3p0::OpenDmaApp(const UsecaseParams& usecase, const BufDesc& scratch) {
  DmaFrameProps props = {};
  BV_REQUIRE(GetOpenDmaProp(usecase, props), kFailed,
             "%s: Failed to get the DMA frame properties\n", __func__);
  // Comes before the open, so that a refused buffer leaves no session behind.
  if (!CheckBufDesc(scratch, RequiredScratch())) return kFailed;
  // Overwrites the handle, so a session still open here would be lost. Null means failure and
  // leaves the object closed.
  handle_ = vpDmaApp3_open(&props, &props, nullptr, 0);
  return IsOpen() ? kOk : kFailed;
}

Status ImplV3p0::CloseDmaApp() {
  if (nDmaApp3_close(handle_) != DMA_SUCCESS) return kFailed;
  // Cleared after success only, so that a failed close can be repeated.
  handle_ = nullptr;
  return kOk;
}

Status ImplV3p0::Encode(const UsecaseParams& usecase, const image_t& src, image_t& dst) {
  DmaFrameProps props = {};
  BV_REQUIRE(GetFrameDmaProp(usecase, src, dst, /*encode=*/true, props), kFailed,
             "%s: Failed to get the DMA frame properties\n", __func__);
  const int32_t rc = nDmaApp3_encode(handle_, &props);
  BV_REQUIRE(rc == DMA_SUCCESS, kFailed, "%s: Failed to run mosadma application encode, ret: %d\n",
             __func__, rc);
  return kOk;
}

Status ImplV3p0::Decode(const UsecaseParams& usecase, const image_t& src, image_t& dst) {
  DmaFrameProps props = {};
  BV_REQUIRE(GetFrameDmaProp(usecase, src, dst, /*encode=*/false, props), kFailed,
             "%s: Failed to get the DMA frame properties\n", __func__);
  const int32_t rc = nDmaApp3_decode(handle_, &props);
  BV_REQUIRE(rc == DMA_SUCCESS, kFailed, "%s: Failed to run mosadma application decode, ret: %d\n",
             __func__, rc);
  return kOk;
}

Status ImplV3p0::Pad(const UsecaseParams& usecase, image_t& image, const PaddingParams& params) {
  DmaFrameProps props = {};
  BV_REQUIRE(GetPadDmaProp(usecase, image, params.height_alignment, props), kFailed,
             "%s: Failed to get the DMA pad properties\n", __func__);
  // Tested before noop_only, so a frame that needs no rows succeeds under that restriction, and
  // without a call to the engine.
  if (props.pad_rows == 0) return kOk;
  BV_REQUIRE(!params.noop_only, kFailed,
             "%s: Padding was restricted to no-op but given image requires padding\n", __func__);
  // The `pad` flag and equal addresses in the record make this copy entry extend the frame in
  // place.
  const int32_t rc = nDmaApp3_memcpy(handle_, &props);
  BV_REQUIRE(rc == DMA_SUCCESS, kFailed, "%s: Failed to run mosadma application pad, ret: %d\n",
             __func__, rc);
  return kOk;
}

Status ImplV3p0::Vote(const VoteParams& params) {
  const int32_t rc = nDmaApp3_voteforClkBW(handle_, params.vote_a, params.vote_b);
  BV_REQUIRE(rc == DMA_SUCCESS, kFailed,
             "%s: Failed to vote for dma clock and bandwidth, ret: %d\n", __func__, rc);
  return kOk;
}

BufProp RequiredScratch() { return {u32DmaApp3_GetConfigBuffSize(), kPageBytes}; }

// Needs no open session, so the shared session can compare a request with the worst case before it
// opens anything. `out` is left alone on failure.
Status RequiredLockedL2Size(const UsecaseParams& usecase, uint32_t& out) {
  DmaFrameProps props = {};
  BV_REQUIRE(GetOpenDmaProp(usecase, props), kFailed,
             "%s: Failed to get the DMA frame properties\n", __func__);
  out = nDmaApp3_RequiredLockedL2(&props, &props);
  return kOk;
}

}  // namespace bv::mosadma_app
