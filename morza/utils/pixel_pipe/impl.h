// What stands behind an open use case: its state, and the interface of its engine.
#pragma once

#include <cstdint>

#include "morza/image/image.h"
#include "morza/image/limits.h"
#include "morza/runtime/heap.h"
#include "morza/utils/pixel_pipe/types.h"

namespace bv::pixel_pipe {

// One value for each plane of a format.
struct PlaneList {
  uint32_t values[IMAGE_MAX_PLANES];
  uint32_t size;
};

// Both fail for a plane that the list lacks.
Result<uint32_t> get_lin_image_bpp(const PlaneList& bpp_list, int32_t plane);
Result<uint32_t> get_roi_loc_shift(const PlaneList& loc_shift_list, int32_t plane);

// The rectangle of a plane that a ROI names, in rows and bytes. Wide enough never to wrap.
struct PlaneRect {
  // No field of `roi` is negative. `shift` is the plane's, and applies to frame coordinates only.
  static PlaneRect Of(const RoiDesc& roi, uint32_t bpp, uint32_t shift);

  uint64_t row;
  uint64_t byte_column;
  uint64_t byte_width;
  uint64_t rows;
};

AlignedRoiParams AlignToLimits(const RoiLimits& limits, const RoiShape& shape,
                               const LinearRegionDesc& region);

// How an engine copies whole planes: `src` is bound, and the planes of `dst` are the regions.
struct TransferPlanesDesc {
  Direction direction;
  const image_t* src;
  const image_t* dst;
  MemType mem_type;
};

// The pipe keeps the state and the order of operations; an engine implements the virtual ones.
class PixelPipeImpl : public HeapObject {
 public:
  PixelPipeImpl() = default;
  PixelPipeImpl(const PixelPipeImpl&) = delete;
  PixelPipeImpl& operator=(const PixelPipeImpl&) = delete;
  virtual ~PixelPipeImpl() = default;

  virtual Status OpenUsecaseImpl(const UsecaseParams& params, const BufDesc& scratch) = 0;
  virtual Status CloseUsecaseImpl() = 0;
  virtual bool NeedsCacheClean(CacheOp cache_op) const = 0;
  virtual Result<TransferPlanesDesc> PrepareTransferPlanesDescImpl(
      const image_t& src, const image_t& dst, const TransferPlanesOpts& opts) = 0;
  virtual Status ActivateRoiModeImpl(const image_t& image, const RoiModeOpts& opts) = 0;
  virtual Status DeActivateRoiModeImpl(const RoiModeOpts& opts) = 0;
  // The pipe has checked that the rectangle lies inside both the plane and the region.
  virtual Status TransferRoiImpl(const image_t& image, const RoiDesc& roi,
                                 const LinearRegionDesc& region, const RoiModeOpts& mode_opts,
                                 const TransferRoiOpts& xfer_opts) = 0;
  virtual Status WaitImpl(const TransferRoiOpts& xfer_opts) = 0;
  virtual Status VoteImpl(const VoteParams& params) = 0;
  virtual Status EnterSleepImpl() = 0;
  virtual Status ExitSleepImpl() = 0;
  virtual Result<ImageLimits> GetImageLimits() const = 0;
  virtual AlignedRoiParams GetAlignedRoiParams(const RoiShape& shape,
                                               const LinearRegionDesc& region) const = 0;
  virtual Result<uint32_t> GetEfficientRoiWidth() const = 0;
  virtual Result<uint32_t> GetThreadSliceRowAlignment() const = 0;

  // Opens the engine and fills in the state. Called once, on a new object.
  Status OpenUsecase(const UsecaseParams& params, const BufDesc& scratch);

  UsecaseParams usecase = {};
  BufDesc buf = {};
  bool opened = false;
  bool asleep = false;
  bool roi_mode = false;          // Implies `opened`.
  bool transfer_pending = false;  // Implies `roi_mode`.
  HeapPtr<image_t> roi_image;     // In ROI mode, the pipe's own view of the caller's buffer.
  RoiModeOpts roi_mode_opts = {};
  TransferRoiOpts transfer_opts;  // Of the last transfer.
  PlaneList bpp_list = {};
  PlaneList loc_shift_list = {};  // From frame to plane coordinates.
};

}  // namespace bv::pixel_pipe
