// Moves pixels between a frame and linear memory, through a choice of engines.
#pragma once

#include <cstdint>
#include <memory>

#include "morza/image/image.h"
#include "morza/image/limits.h"
#include "morza/utils/pixel_pipe/types.h"

namespace bv::pixel_pipe {

class PixelPipeImpl;

// Open a use case, then either copy whole planes, or activate ROI mode and copy rectangles of one
// plane. What needs an open use case fails without one. One thread at a time uses a pipe.
class MORZA_API PixelPipe {
 public:
  static bool Supported();
  static bool EngineSupported(Engine engine);
  // Whether a transfer runs on after TransferRoi has returned.
  static bool EngineIsAsync(Engine engine);
  static bool WaitTypeSupported(WaitType wait_type, Engine engine);
  static bool PixelPipeConfigSupported(const PixelPipeConfig& config);
  static ScratchBufProp GetScratchBufProp(Engine engine);

  // What suits a configuration. Each fails for an engine that is not supported.
  static Result<ImageLimits> GetImageLimits(const PixelPipeConfig& config);
  static Result<RoiLimits> GetRoiLimits(const PixelPipeConfig& config);
  // Rounds the shape, stride and scanlines up to the ROI limits. The address stays as it is.
  static AlignedRoiParams GetAlignedRoiParams(const PixelPipeConfig& config, const RoiShape& shape,
                                              const LinearRegionDesc& region);
  static Result<uint32_t> GetEfficientRoiWidth(const PixelPipeConfig& config);
  // The multiple of rows at which threads may divide a frame.
  static Result<uint32_t> GetThreadSliceRowAlignment(const PixelPipeConfig& config);

  PixelPipe();
  PixelPipe(const PixelPipe&) = delete;
  PixelPipe& operator=(const PixelPipe&) = delete;
  // Closes the use case.
  ~PixelPipe();

  // Always succeeds.
  Status Init();

  // Closes the open use case first, even if the new one then fails.
  Status OpenUsecase(const UsecaseParams& params, const BufDesc& buf);
  // Leaves ROI mode first. Succeeds when nothing is open.
  Status CloseUsecase();

  // The open use case, and what suits it.
  Result<UsecaseParams> GetUsecaseParams() const;
  AlignedRoiParams GetAlignedRoiParams(const RoiShape& shape, const LinearRegionDesc& region) const;
  Result<uint32_t> GetEfficientRoiWidth() const;
  Result<uint32_t> GetThreadSliceRowAlignment() const;

  // Copies planes between two images of one format and size, and waits for them. Fails in ROI mode.
  Status TransferPlanes(const image_t& src, image_t& dst, const TransferPlanesOpts& opts);

  // Binds the pipe to one plane of a mapped image, in place of any other. The image has the use
  // case's format or its luma-only form. Its buffer must outlive the binding; `image` need not.
  Status ActivateRoiMode(const image_t& image, const RoiModeOpts& opts);
  // Completes a pending transfer and ends the binding, if there is one.
  Status DeActivateRoiMode();

  // Copies one rectangle, which may reach into the plane's padding. A transfer that does not wait
  // is pending on any engine: the next one is refused, and its memory is the engine's, until Wait.
  Status TransferRoi(const RoiDesc& roi, const LinearRegionDesc& region,
                     const TransferRoiOpts& opts);
  // Completes the pending transfer, if any, on the thread that started it. `out` may be null, and
  // receives the result too.
  Status Wait(Status* out);

  // Given a region that holds the bound plane from `roi_start_desc` on, the same region from where
  // `roi_desc` starts.
  Result<LinearRegionDesc> GetFrameLinearRegionDesc(const RoiDesc& roi_start_desc,
                                                    const RoiDesc& roi_desc,
                                                    const LinearRegionDesc& region) const;

  // A sleeping pipe refuses to vote, but still transfers.
  Status Vote(const VoteParams& params);
  // The first completes a pending transfer. Both succeed when there is nothing to change.
  Status EnterSleep();
  Status ExitSleep();

 private:
  std::unique_ptr<PixelPipeImpl> impl_;  // Null while no use case is open.
  bool initialised_ = false;
};

}  // namespace bv::pixel_pipe
