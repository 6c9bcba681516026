// ROI mode and the transfers of a pixel pipe.
#include <algorithm>
#include <utility>

#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"
#include "morza/utils/pixel_pipe/bv_pixel_pipe.h"
#include "morza/utils/pixel_pipe/impl.h"

namespace bv::pixel_pipe {
namespace {

bool CheckImage(const image_t& image, const UsecaseParams& usecase, const ImageLimits& limits) {
  const image_fmt_desc_t& desc = image.fmt_desc;
  if (IsCompressed(desc.fmt)) {
    BV_REQUIRE(IsWholeOrLumaOf(desc.fmt, usecase.fmt.mosa_fmt()), false,
               "%s: Provided mosa image format %ld, does not match usecase image format %d\n",
               __func__, desc.fmt, usecase.fmt.mosa);
  } else {
    BV_REQUIRE(IsWholeOrLumaOf(desc.fmt, usecase.fmt.linear_fmt()), false,
               "%s: Provided linear image format %ld, does not match usecase image format %d\n",
               __func__, desc.fmt, usecase.fmt.linear);
  }
  BV_REQUIRE(desc.width <= usecase.width && desc.height <= usecase.height, false,
             "%s: Provided image resolution %lux%lu exceeds max specified during usecase "
             "initialization %dx%d\n",
             __func__, desc.width, desc.height, usecase.width, usecase.height);
  BV_REQUIRE(limits.ImageCompatible(image), false,
             "%s: Provided image not compatible with the image limits\n", __func__);
  return true;
}

bool CheckImages(const image_t& src, const image_t& dst, const UsecaseParams& usecase,
                 const ImageLimits& limits) {
  BV_REQUIRE(CheckImage(src, usecase, limits), false, "%s: Invalid source image provided\n",
             __func__);
  BV_REQUIRE(CheckImage(dst, usecase, limits), false, "%s: Invalid destination image provided\n",
             __func__);
  const image_fmt_desc_t& from = src.fmt_desc;
  const image_fmt_desc_t& to = dst.fmt_desc;
  BV_REQUIRE(from.width == to.width && from.height == to.height, false,
             "%s: Provided source image resolution %lux%lu mismatches destination image "
             "resolution %lux%lu\n",
             __func__, from.width, from.height, to.width, to.height);
  return true;
}

// Only frame coordinates are shifted.
Result<uint32_t> ShiftOf(const PixelPipeImpl& impl, const RoiDesc& roi) {
  if (roi.type != RoiType::kFrame) return {Status::kOk, 0};
  return get_roi_loc_shift(impl.loc_shift_list, impl.roi_mode_opts.plane);
}

// Whether the rectangle lies inside both the region and the bound plane.
bool CheckRoi(const PixelPipeImpl& impl, const RoiDesc& roi, const LinearRegionDesc& region) {
  const uint32_t index = impl.roi_mode_opts.plane;
  const Result bpp = get_lin_image_bpp(impl.bpp_list, index);
  if (!bpp.ok()) return false;
  const Result shift = ShiftOf(impl, roi);
  if (!shift.ok()) return false;
  BV_REQUIRE(std::min({roi.row, roi.column, roi.width, roi.height}) >= 0, false,
             "%s: Roi position and size may not be negative\n", __func__);

  const PlaneRect rect = PlaneRect::Of(roi, bpp.value, shift.value);
  BV_REQUIRE(rect.byte_width <= region.stride, false,
             "%s: Roi byte width (%d) exceeds the linear region stride (%d)\n", __func__,
             rect.byte_width, region.stride);
  const uint64_t last_row = std::max(roi.height - 1, 0) >> shift.value;
  const uint64_t end = region.offset + last_row * region.stride + rect.byte_width;
  BV_REQUIRE(roi.height == 0 || end <= uint64_t{region.scanlines} * region.stride, false,
             "%s: The specified roi descriptor is outside the bounds of the linear region "
             "descriptor\n",
             __func__);
  BV_REQUIRE(region.addr, false, "%s: The linear region has no address\n", __func__);

  // A luma-only image has fewer planes than its use case.
  const image_fmt_desc_t& frame = impl.roi_image->fmt_desc;
  BV_REQUIRE(index < frame.num_planes, false, "%s: Invalid image plane index %d\n", __func__,
             index);
  const image_plane_desc_t& plane = frame.planes[index];
  BV_REQUIRE(
      rect.byte_column + rect.byte_width <= plane.stride && rect.row + rect.rows <= plane.scanlines,
      false, "%s: The specified roi descriptor is outside the bounds of the image plane\n",
      __func__);
  return true;
}

// Another image over the same memory, whose mapping stays the caller's. Null on failure.
HeapPtr<image_t> ViewOf(const image_t& image) {
  BV_REQUIRE(image.buf_desc->ptr, nullptr, "%s: The image is not mapped\n", __func__);
  HeapPtr<image_t> view(HeapArray<image_t>(1));
  BV_REQUIRE(view && image_init(view.get(), &image.fmt_desc, image.buf_desc) == BV_OK, nullptr,
             "%s: Unable to create a view of the image\n", __func__);
  return view;
}

// Leaves ROI mode when its scope ends.
class [[nodiscard]] ActivateRoiModeMgr {
 public:
  explicit ActivateRoiModeMgr(PixelPipe& pipe) : pipe_(pipe) {}
  ActivateRoiModeMgr(const ActivateRoiModeMgr&) = delete;
  ActivateRoiModeMgr& operator=(const ActivateRoiModeMgr&) = delete;
  ~ActivateRoiModeMgr() {
    if (pipe_.DeActivateRoiMode() != Status::kOk) {
      BV_LOG_ERROR("%s: Error deactivating roi mode\n", __func__);
    }
  }

 private:
  PixelPipe& pipe_;
};

// The distance in the plane between two coordinates. A negative one wraps, as offsets do.
uint32_t Distance(uint32_t from, uint32_t to, uint32_t shift) {
  return static_cast<int32_t>(to - from) >> shift;
}

}  // namespace

Status PixelPipe::TransferPlanes(const image_t& src, image_t& dst, const TransferPlanesOpts& opts) {
  if (!impl_) return Status::kFailed;
  BV_REQUIRE(impl_->opened, Status::kFailed,
             "%s: Usecase has not been opened, unable to initiate a transfer\n", __func__);
  BV_REQUIRE(!impl_->roi_mode, Status::kFailed,
             "%s: Roi Mode is active, unable to transfer planes until it is deactivated\n",
             __func__);
  const Result limits = impl_->GetImageLimits();
  BV_REQUIRE(limits.ok(), limits.status, "%s: Unable to retrieve ImageLimits\n", __func__);
  BV_REQUIRE(CheckImages(src, dst, impl_->usecase, limits.value), Status::kFailed,
             "%s: Invalid images provided\n", __func__);
  if (impl_->NeedsCacheClean(opts.src_cache_op)) CleanCache(src);
  if (impl_->NeedsCacheClean(opts.dst_cache_op)) CleanCache(dst);
  const auto [prepared, desc] = impl_->PrepareTransferPlanesDescImpl(src, dst, opts);
  if (prepared != Status::kOk) return prepared;

  const image_fmt_desc_t& frame = desc.dst->fmt_desc;
  const RoiDesc whole = {RoiType::kFrame, 0, 0, static_cast<int32_t>(frame.width),
                         static_cast<int32_t>(frame.height)};
  for (uint32_t i = opts.first_plane; i < std::min(opts.end_plane, frame.num_planes); ++i) {
    Status status = ActivateRoiMode(*desc.src, {desc.direction, i, CacheOp::kSkip});
    BV_REQUIRE(status == Status::kOk, status, "%s: Error activating roi mode for plane %d\n",
               __func__, i);
    const ActivateRoiModeMgr roi_mode(*this);
    const LinearRegionDesc region = {image_get_plane_ptr(desc.dst, i), 0, desc.mem_type,
                                     frame.planes[i].stride, frame.planes[i].scanlines};
    status = TransferRoi(whole, region, {.skip_checks = 1, .cache_op = CacheOp::kSkip});
    BV_REQUIRE(status == Status::kOk, status, "%s: Error transferring plane %d\n", __func__, i);
  }
  return Status::kOk;
}

Status PixelPipe::ActivateRoiMode(const image_t& image, const RoiModeOpts& opts) {
  if (!impl_) return Status::kFailed;
  BV_REQUIRE(impl_->opened, Status::kFailed,
             "%s: Usecase has not been opened, unable to activate roi mode\n", __func__);
  const Result limits = impl_->GetImageLimits();
  BV_REQUIRE(limits.ok(), limits.status, "%s: Unable to retrieve ImageLimits\n", __func__);
  BV_REQUIRE(CheckImage(image, impl_->usecase, limits.value), Status::kFailed,
             "%s: Invalid image provided\n", __func__);
  if (impl_->NeedsCacheClean(opts.cache_op)) CleanCache(image);
  Status status = DeActivateRoiMode();
  BV_REQUIRE(status == Status::kOk, status, "%s: Error deactivating roi mode\n", __func__);

  HeapPtr<image_t> view = ViewOf(image);
  if (!view) return Status::kFailed;
  status = impl_->ActivateRoiModeImpl(image, opts);
  if (status != Status::kOk) return status;
  impl_->roi_mode = true;
  impl_->roi_image = std::move(view);
  impl_->roi_mode_opts = opts;
  return Status::kOk;
}

Status PixelPipe::DeActivateRoiMode() {
  if (!impl_) return Status::kFailed;
  if (!impl_->roi_mode) return Status::kOk;
  Wait(nullptr);  // The engine has let go of the frame even if the transfer failed.
  const Status status = impl_->DeActivateRoiModeImpl(impl_->roi_mode_opts);
  BV_REQUIRE(status == Status::kOk, status, "%s: Error deactivating roi mode\n", __func__);
  impl_->roi_mode = false;
  impl_->roi_image.reset();
  impl_->roi_mode_opts = {};
  return Status::kOk;
}

Status PixelPipe::TransferRoi(const RoiDesc& roi, const LinearRegionDesc& region,
                              const TransferRoiOpts& opts) {
  if (!impl_) return Status::kFailed;
  BV_REQUIRE(impl_->roi_mode, Status::kFailed, "%s: ROI mode must be activated to transfer a ROI\n",
             __func__);
  BV_REQUIRE(!impl_->transfer_pending, Status::kFailed,
             "%s: Failed to transfer roi, Wait() must be called before transferring a roi again\n",
             __func__);
  BV_REQUIRE(CheckRoi(*impl_, roi, region), Status::kFailed, "%s: Invalid roi parameters\n",
             __func__);

  impl_->transfer_opts = opts;
  if (impl_->NeedsCacheClean(opts.cache_op) && region.mem_type != MemType::kUncached) {
    CleanCache(region.Start(), region.stride * roi.height);
  }
  Status status =
      impl_->TransferRoiImpl(*impl_->roi_image, roi, region, impl_->roi_mode_opts, opts);
  BV_REQUIRE(status == Status::kOk, status, "%s: Error transferring roi\n", __func__);
  impl_->transfer_pending = true;
  if (opts.wait_for_completion == Completion::kWait) status = Wait(nullptr);
  BV_REQUIRE(status == Status::kOk, status, "%s: Error waiting for roi to complete transfer\n",
             __func__);
  return Status::kOk;
}

Status PixelPipe::Wait(Status* out) {
  Status status = impl_ ? Status::kOk : Status::kFailed;
  if (impl_ && std::exchange(impl_->transfer_pending, false)) {
    status = impl_->WaitImpl(impl_->transfer_opts);
  }
  if (out) *out = status;
  return status;
}

Result<LinearRegionDesc> PixelPipe::GetFrameLinearRegionDesc(const RoiDesc& roi_start_desc,
                                                             const RoiDesc& roi_desc,
                                                             const LinearRegionDesc& region) const {
  if (!impl_) return {Status::kFailed};
  BV_REQUIRE(impl_->roi_mode, {Status::kFailed},
             "%s: Roi mode must be activated to update a linear region descriptor\n", __func__);
  BV_REQUIRE(roi_start_desc.type == roi_desc.type, {Status::kFailed},
             "%s: Roi type must match between roi_start_desc (%d) and roi_desc (%d)\n", __func__,
             roi_start_desc.type, roi_desc.type);
  const uint32_t plane = impl_->roi_mode_opts.plane;
  const Result bpp = get_lin_image_bpp(impl_->bpp_list, plane);
  BV_REQUIRE(bpp.ok(), {Status::kFailed}, "%s: Unable to determine linear image bpp for plane %d\n",
             __func__, plane);
  const Result shift = ShiftOf(*impl_, roi_desc);
  BV_REQUIRE(shift.ok(), {Status::kFailed},
             "%s: Unable to determine roi location shift for plane %d\n", __func__, plane);

  LinearRegionDesc part = region;
  part.offset += Distance(roi_start_desc.row, roi_desc.row, shift.value) * region.stride +
                 Distance(roi_start_desc.column, roi_desc.column, shift.value) * bpp.value;
  return {Status::kOk, part};
}

}  // namespace bv::pixel_pipe
