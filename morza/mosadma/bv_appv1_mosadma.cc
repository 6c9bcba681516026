/*
 * Turns frame descriptions into engine properties when a session opens, and joins them with buffer
 * addresses when a frame is transferred. The public functions are thin: decoding and encoding
 * share Transfer, told apart by a constant Direction, and an ordinary close and low-power entry
 * share Close. The context carries the state between calls: the session handle, one set of
 * properties per direction, and the set from which low-power exit restores the session. An open
 * must come before a transfer.
 */
#include "morza/mosadma/bv_appv1_mosadma.h"

#include <algorithm>
#include <utility>

#include "morza/image/mosa_layout.h"
#include "morza/mosadma/formats.h"
#include "morza/runtime/heap.h"
#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

struct bv_appv1_mosadma_ctx_t {
  void* handle;  // Null while closed.
  // These two hold no buffer addresses. Transfer copies the set it needs and fills in `src` and
  // `dst` there, so nothing of one frame lingers for the next.
  DmaBaseProps decode;
  DmaBaseProps encode;
  DmaBaseProps reopen;  // What the session was opened with.
};

namespace {

using Context = bv_appv1_mosadma_ctx_t;

constexpr bv::mosadma_app::Tile kTile = bv::mosadma_app::k8BitTile;
constexpr uint32_t kMinWidth = kTile.width;
constexpr uint32_t kMinHeight = bv::mosadma_app::kMinTileRows * kTile.height;
constexpr uint32_t kStrideAlignment = 256;

// What differs between decoding and encoding. `props` picks the frame description within a
// context, and `from_mosa` tells which of the two buffers must have the size of a mosa frame.
struct Direction {
  const char* name;
  DmaBaseProps Context::*props;
  int32_t (*run)(void* handle, const DmaBaseProps* frame);
  bool from_mosa;
};

constexpr Direction kDecode = {"decode", &Context::decode, nDmaApp2_decode, true};
constexpr Direction kEncode = {"encode", &Context::encode, nDmaApp2_encode, false};

// A refusal leaves `props` as it was.
int init_dma_prop(DmaBaseProps& props, const image_fmt_desc_t* desc) {
  BV_REQUIRE(desc, BV_FAILED, "%s : Received NULL args", __func__);
  BV_REQUIRE(desc->fmt == IMAGE_FMT_NV12 || desc->fmt == IMAGE_FMT_NV21, BV_FAILED,
             "%s : unsupported image format used", __func__);
  // The luma stride stands for both planes; the chroma plane's own stride is not looked at.
  const uint32_t width = desc->width, height = desc->height, stride = desc->planes[0].stride;
  BV_REQUIRE(width % kTile.width == 0, BV_FAILED,
             "%s : width must be a multiple of %lu, but received %lu", __func__, kTile.width,
             width);
  BV_REQUIRE(width >= kMinWidth, BV_FAILED, "%s : width must be at least %lu, but received %lu",
             __func__, kMinWidth, width);
  BV_REQUIRE(height % kTile.height == 0, BV_FAILED,
             "%s : height must be a multiple of %lu, but received %lu", __func__, kTile.height,
             height);
  BV_REQUIRE(height >= kMinHeight, BV_FAILED, "%s : height must be at least %lu, but received %lu",
             __func__, kMinHeight, height);
  BV_REQUIRE(stride % kStrideAlignment == 0, BV_FAILED,
             "%s : stride must be a multiple of %lu, but received %lu", __func__, kStrideAlignment,
             stride);
  // Together with the alignment above, this makes 255 × 256 = 65280 the largest stride that
  // passes, since 65536 no longer fits in 16 bits.
  BV_REQUIRE(std::max({width, height, stride}) <= UINT16_MAX, BV_FAILED,
             "%s : width, height and stride must be at most %lu, but received %lu, %lu and %lu",
             __func__, UINT16_MAX, width, height, stride);
  // Nothing is written until the checks have passed. Clearing first drops whatever an earlier open
  // left in fields that are not set below.
  props = {};
  props.height = height;
  props.width = width;
  props.stride = stride;
  // NV21 goes in as NV12 too: they differ in the order of the two bytes of a chroma pair, not in
  // the size or place of the planes.
  props.format = DMA_FMT_NV12;
  return BV_OK;
}

// In the next three, `caller` names the function that reports.

int Open(const char* caller, Context& ctx, const DmaBaseProps& props) {
  ctx.handle = vpDmaApp2_open(&props, &props);
  BV_REQUIRE(ctx.handle, BV_FAILED, "%s : unable to open the mosadma application", caller);
  // Recorded once the open has succeeded. After a failed one the handle is null and the earlier
  // set stays.
  ctx.reopen = props;
  return BV_OK;
}

int Close(const char* caller, Context** ctx) {
  if (!ctx || !*ctx) return BV_FAILED;
  // A reference, so that the assignment below clears the context's own field. That happens after
  // the engine has closed, so a failure keeps the handle for another attempt.
  void*& handle = (*ctx)->handle;
  BV_REQUIRE(!handle || nDmaApp2_close(handle) == DMA_SUCCESS, BV_FAILED,
             "%s : unable to close the mosadma application", caller);
  handle = nullptr;
  return BV_OK;
}

int Transfer(const char* caller, const Direction& direction, Context** ctx, const buf_desc_t* src,
             const buf_desc_t* dst) {
  if (!ctx || !*ctx || !src || !dst) return BV_FAILED;
  BV_REQUIRE(src->ptr && dst->ptr, BV_FAILED, "%s : Invalid buffer pointers (0x%p, 0x%p)", caller,
             src->ptr, dst->ptr);
  BV_REQUIRE((*ctx)->handle, BV_FAILED, "%s : the mosadma application is not open", caller);

  DmaBaseProps props = (*ctx)->*direction.props;
  const buf_desc_t* mosa = direction.from_mosa ? src : dst;
  const buf_desc_t* linear = direction.from_mosa ? dst : src;
  // The linear frame has half as many chroma rows as luma rows: a stride of 2048 and a height of
  // 1024 need 2048 × 1536 = 3145728 bytes. The product is 64 bits wide because strides and heights
  // near the 16-bit limit would overflow 32.
  BV_REQUIRE(mosa->size >= bv::MosaFrameSize(MOSA_LAYOUT_8BIT, props.width, props.height) &&
                 linear->size >= uint64_t{props.stride} * (props.height + props.height / 2),
             BV_FAILED, "%s : buffers too small for the frame (%lu and %lu bytes)", caller,
             src->size, dst->size);

  props.src = src->ptr;
  props.dst = dst->ptr;
  // Both must precede the run. The source is cleaned so that the engine reads what the processor
  // last wrote, and the destination so that no dirty line is written back later over the engine's
  // output.
  bv::CleanCache(src->ptr, src->size);
  bv::CleanCache(dst->ptr, dst->size);
  BV_REQUIRE(direction.run((*ctx)->handle, &props) == DMA_SUCCESS, BV_FAILED,
             "%s : unable to %s frame (0x%p to 0x%p)", caller, direction.name, src->ptr, dst->ptr);
  BV_LOG_TRACE("%s : %s frame complete (0x%p to 0x%p)", caller, direction.name, src->ptr, dst->ptr);
  return BV_OK;
}

}  // namespace

bool bv_appv1_mosadma_supported() { return true; }
// These getters return the constants that init_dma_prop tests, so callers can size a frame by them
// before opening.
uint32_t bv_appv1_mosadma_get_width_alignment() { return kTile.width; }
uint32_t bv_appv1_mosadma_get_stride_alignment() { return kStrideAlignment; }
uint32_t bv_appv1_mosadma_get_height_alignment() { return kTile.height; }
uint32_t bv_appv1_mosadma_get_min_width() { return kMinWidth; }
uint32_t bv_appv1_mosadma_get_min_height() { return kMinHeight; }

int bv_appv1_mosadma_init(bv_appv1_mosadma_ctx_t** out) {
  if (!out) return BV_FAILED;
  auto* ctx = bv::HeapArray<Context>(1);
  BV_REQUIRE(ctx, BV_FAILED, "%s: Failed to allocate mosadma context\n", __func__);
  *out = ctx;
  return BV_OK;
}

void bv_appv1_mosadma_destroy(bv_appv1_mosadma_ctx_t** ctx) {
  if (ctx) bv::HeapFree(std::exchange(*ctx, nullptr));
}

int bv_appv1_mosadma_open(bv_appv1_mosadma_ctx_t** ctx, const image_fmt_desc_t* desc) {
  if (!ctx || !*ctx) return BV_FAILED;
  Context& self = **ctx;
  if (int rc = init_dma_prop(self.decode, desc)) return rc;
  self.encode = self.decode;
  return Open(__func__, self, self.decode);
}

int bv_appv1_mosadma_open_dual_desc(bv_appv1_mosadma_ctx_t** ctx, const image_fmt_desc_t* first,
                                    const image_fmt_desc_t* second) {
  if (!ctx || !*ctx) return BV_FAILED;
  Context& self = **ctx;
  if (int rc = init_dma_prop(self.decode, first)) return rc;
  if (int rc = init_dma_prop(self.encode, second)) return rc;
  // The session must hold the larger frame in each dimension, which may be neither frame as given:
  // 1024 × 1024 and 2048 × 512 open as 2048 × 1024. Transfers still use their own direction's
  // size.
  DmaBaseProps both = self.decode;
  both.height = std::max(both.height, self.encode.height);
  both.width = std::max(both.width, self.encode.width);
  both.stride = std::max(both.stride, self.encode.stride);
  return Open(__func__, self, both);
}

int bv_appv1_mosadma_close(bv_appv1_mosadma_ctx_t** ctx) { return Close(__func__, ctx); }

int bv_appv1_mosadma_decode(bv_appv1_mosadma_ctx_t** ctx, const buf_desc_t* src,
                            const buf_desc_t* dst) {
  return Transfer(__func__, kDecode, ctx, src, dst);
}

int bv_appv1_mosadma_encode(bv_appv1_mosadma_ctx_t** ctx, const buf_desc_t* src,
                            const buf_desc_t* dst) {
  return Transfer(__func__, kEncode, ctx, src, dst);
}

int bv_appv1_mosadma_enter_lpm(bv_appv1_mosadma_ctx_t** ctx) { return Close(__func__, ctx); }

int bv_appv1_mosadma_exit_lpm(bv_appv1_mosadma_ctx_t** ctx) {
  if (!ctx || !*ctx) return BV_FAILED;
  Context& self = **ctx;
  // From `reopen` rather than `decode`, since a dual open may have used a larger size than either
  // direction. Closing left `decode` and `encode` alone, so transfers can go on without a new
  // description.
  self.handle = vpDmaApp2_open(&self.reopen, &self.reopen);
  BV_REQUIRE(self.handle, BV_FAILED, "%s : unable to reopen the mosadma application", __func__);
  return BV_OK;
}
