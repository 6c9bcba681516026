// The life of a use case: opening, closing and sleep.
#include "morza/utils/pixel_pipe/bv_pixel_pipe.h"

#include <utility>

#include "morza/runtime/log.h"
#include "morza/utils/pixel_pipe/linear_engine.h"

namespace bv::pixel_pipe {
namespace {

Status CheckUsecaseParams(const UsecaseParams& params) {
  const Result limits = PixelPipe::GetImageLimits(params);
  BV_REQUIRE(limits.ok(), limits.status, "%s: Failed to get image limits\n", __func__);
  if (!PixelPipe::PixelPipeConfigSupported(params)) return Status::kFailed;
  BV_REQUIRE(limits.value.ImageResCompatible(params.width, params.height), Status::kFailed,
             "%s: Provided resolution %dx%d not compatible with the image format limits\n",
             __func__, params.width, params.height);
  return Status::kOk;
}

}  // namespace

PixelPipe::PixelPipe() = default;

PixelPipe::~PixelPipe() {
  if (CloseUsecase() != Status::kOk) {
    BV_LOG_FATAL("%s: Error closing PixelPipe usecase\n", __func__);
  }
}

Status PixelPipe::Init() {
  initialised_ = true;
  return Status::kOk;
}

Status PixelPipe::OpenUsecase(const UsecaseParams& params, const BufDesc& buf) {
  Status status = CloseUsecase();
  BV_REQUIRE(status == Status::kOk, status, "%s: Error closing the currently active usecase\n",
             __func__);
  status = CheckUsecaseParams(params);
  BV_REQUIRE(status == Status::kOk, status, "%s: Invalid PixelPipe usecase parameters\n", __func__);

  std::unique_ptr<PixelPipeImpl> impl = CreateLinearEngine();
  BV_REQUIRE(impl, Status::kFailed, "%s: Failed to create impl\n", __func__);
  BV_REQUIRE(impl->OpenUsecase(params, buf) == Status::kOk, Status::kFailed,
             "%s: Failed to open impl usecase\n", __func__);
  impl_ = std::move(impl);
  return Status::kOk;
}

Status PixelPipe::CloseUsecase() {
  if (!impl_) return Status::kOk;
  Status status = DeActivateRoiMode();
  if (status == Status::kOk) status = impl_->CloseUsecaseImpl();
  BV_REQUIRE(status == Status::kOk, status, "%s: Failed to close impl usecase\n", __func__);
  impl_.reset();
  return Status::kOk;
}

Result<UsecaseParams> PixelPipe::GetUsecaseParams() const {
  if (!impl_) return {Status::kFailed};
  return {Status::kOk, impl_->usecase};
}

AlignedRoiParams PixelPipe::GetAlignedRoiParams(const RoiShape& shape,
                                                const LinearRegionDesc& region) const {
  if (!impl_) return {Status::kFailed};
  return impl_->GetAlignedRoiParams(shape, region);
}

Result<uint32_t> PixelPipe::GetEfficientRoiWidth() const {
  if (!impl_) return {Status::kFailed};
  return impl_->GetEfficientRoiWidth();
}

Result<uint32_t> PixelPipe::GetThreadSliceRowAlignment() const {
  if (!impl_) return {Status::kFailed};
  return impl_->GetThreadSliceRowAlignment();
}

Status PixelPipe::Vote(const VoteParams& params) {
  if (!impl_) return Status::kFailed;
  BV_REQUIRE(!impl_->asleep, Status::kFailed, "%s: Attempting to vote from invalid state\n",
             __func__);
  return impl_->VoteImpl(params);
}

Status PixelPipe::EnterSleep() {
  if (!impl_ || impl_->asleep) return Status::kOk;
  Wait(nullptr);  // The engine has stopped even if the transfer failed.
  const Status status = impl_->EnterSleepImpl();
  BV_REQUIRE(status == Status::kOk, status, "%s: Failed to enter sleep\n", __func__);
  impl_->asleep = true;
  return Status::kOk;
}

Status PixelPipe::ExitSleep() {
  if (!impl_ || !impl_->asleep) return Status::kOk;
  const Status status = impl_->ExitSleepImpl();
  BV_REQUIRE(status == Status::kOk, status, "%s: Failed to exit sleep\n", __func__);
  impl_->asleep = false;
  return Status::kOk;
}

}  // namespace bv::pixel_pipe
