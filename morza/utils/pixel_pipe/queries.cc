// What a pixel pipe can tell before a use case is open.
#include "morza/runtime/log.h"
#include "morza/utils/pixel_pipe/bv_pixel_pipe.h"
#include "morza/utils/pixel_pipe/impl.h"

namespace bv::pixel_pipe {
namespace {

// Refuses a query about the compressed-frame engine.
Status LogErrorMessage() {
  BV_LOG_ERROR("%s: %s engine not supported\n", __func__, "Mosad");
  return Status::kFailed;
}

bool IsLinearFormat(const FmtDesc& fmt) {
  return fmt.linear < IMAGE_NUM_FMTS && !IsCompressed(fmt.linear_fmt());
}

}  // namespace

bool PixelPipe::Supported() { return true; }

bool PixelPipe::EngineSupported(Engine engine) { return engine != Engine::kMosaDma; }

bool PixelPipe::EngineIsAsync(Engine engine) { return engine == Engine::kUserDma; }

bool PixelPipe::WaitTypeSupported(WaitType /*wait_type*/, Engine /*engine*/) { return true; }

bool PixelPipe::PixelPipeConfigSupported(const PixelPipeConfig& config) {
  return EngineSupported(config.engine) && config.mode != kNonLinearMode &&
         IsLinearFormat(config.fmt);
}

ScratchBufProp PixelPipe::GetScratchBufProp(Engine /*engine*/) {
  return {.size = 0, .alignment = 1};
}

Result<ImageLimits> PixelPipe::GetImageLimits(const PixelPipeConfig& config) {
  if (!EngineSupported(config.engine)) return {LogErrorMessage()};
  BV_REQUIRE(IsLinearFormat(config.fmt), {Status::kFailed}, "%s: Unsupported image format used\n",
             __func__);
  // The fields of a ROI are signed.
  constexpr uint32_t kMax = INT32_MAX;
  return {Status::kOk,
          {.max_width = kMax, .max_height = kMax, .max_pixels = uint64_t{kMax} * kMax}};
}

Result<RoiLimits> PixelPipe::GetRoiLimits(const PixelPipeConfig& config) {
  if (!EngineSupported(config.engine)) return {LogErrorMessage()};
  RoiLimits limits = {1, 1, 1, 1, 1, 1, 1};
  if (IsYuv420(config.fmt.linear_fmt())) {
    limits.width_alignment = limits.height_alignment = 2;  // Whole chroma samples.
  }
  return {Status::kOk, limits};
}

AlignedRoiParams PixelPipe::GetAlignedRoiParams(const PixelPipeConfig& config,
                                                const RoiShape& shape,
                                                const LinearRegionDesc& region) {
  const Result limits = GetRoiLimits(config);
  BV_REQUIRE(limits.ok(), {limits.status},
             "%s: Error retrieving the roi limits with the given configuration\n", __func__);
  return AlignToLimits(limits.value, shape, region);
}

Result<uint32_t> PixelPipe::GetEfficientRoiWidth(const PixelPipeConfig& config) {
  if (!EngineSupported(config.engine)) return {LogErrorMessage()};
  const Result limits = GetImageLimits(config);
  BV_REQUIRE(limits.ok(), {limits.status},
             "%s: Error retrieving the image limits with the given configuration\n", __func__);
  return {Status::kOk, limits.value.max_width};
}

Result<uint32_t> PixelPipe::GetThreadSliceRowAlignment(const PixelPipeConfig& config) {
  if (!EngineSupported(config.engine)) return {LogErrorMessage()};
  return {Status::kOk, 1};
}

}  // namespace bv::pixel_pipe
