#include "morza/utils/pixel_pipe/linear_engine.h"

#include <cstring>

#include "morza/runtime/bv_userdma.h"
#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"
#include "morza/utils/pixel_pipe/bv_pixel_pipe.h"

namespace bv::pixel_pipe {
namespace {

bool CheckImage(const image_t& image) {
  BV_REQUIRE(!IsCompressed(image.fmt_desc.fmt), false,
             "%s: Mosa formats are not support with linear engines\n", __func__);
  return true;
}

bool CheckRoiLimits(const RoiLimits& limits, const RoiDesc& roi, uint32_t shift,
                    const LinearRegionDesc& region) {
  const auto in_frame = [&](uint64_t value) {
    return roi.type == RoiType::kFrame ? value : value << shift;
  };
  BV_REQUIRE(IsAligned(region.Start(), limits.addr_alignment), false,
             "%s: Invalid linear region address (0x%x)\n", __func__, AddressOf(region.Start()));
  BV_REQUIRE(IsMultiple(in_frame(roi.row), limits.row_alignment), false,
             "%s: Invalid ROI row (%d)\n", __func__, in_frame(roi.row));
  BV_REQUIRE(IsMultiple(in_frame(roi.column), limits.column_alignment), false,
             "%s: Invalid ROI column (%d)\n", __func__, in_frame(roi.column));
  BV_REQUIRE(IsMultiple(region.stride, limits.stride_alignment), false,
             "%s: Invalid linear region stride (%d)\n", __func__, region.stride);
  BV_REQUIRE(IsMultiple(in_frame(roi.height), limits.height_alignment), false,
             "%s: Invalid ROI height (%d)\n", __func__, in_frame(roi.height));
  BV_REQUIRE(IsMultiple(in_frame(roi.width), limits.width_alignment), false,
             "%s: Invalid ROI width (%d)\n", __func__, in_frame(roi.width));
  BV_REQUIRE(IsMultiple(region.scanlines, limits.scanline_alignment), false,
             "%s: Invalid linear region scanlines (%d)\n", __func__, region.scanlines);
  return true;
}

// The engines differ only in how they copy a rectangle, and in whether a wait has anything to do.
class LinearEngineImpl final : public PixelPipeImpl {
 public:
  Status OpenUsecaseImpl(const UsecaseParams& params, const BufDesc& /*scratch*/) override {
    roi_limits_ = PixelPipe::GetRoiLimits(params).value;
    return Status::kOk;
  }

  bool NeedsCacheClean(CacheOp cache_op) const override { return cache_op == CacheOp::kClean; }

  Result<TransferPlanesDesc> PrepareTransferPlanesDescImpl(
      const image_t& src, const image_t& dst, const TransferPlanesOpts& opts) override {
    const image_fmt_desc_t& from = src.fmt_desc;
    const image_fmt_desc_t& to = dst.fmt_desc;
    BV_REQUIRE(from.fmt == to.fmt, {Status::kFailed},
               "%s: Source and destination formats do not match\n", __func__);
    BV_REQUIRE(from.width == to.width && from.height == to.height, {Status::kFailed},
               "%s: Source and destination resolution do not match\n", __func__);
    return {Status::kOk, {Direction::kFrameToRegion, &src, &dst, opts.dst_mem_type}};
  }

  Status ActivateRoiModeImpl(const image_t& image, const RoiModeOpts& /*opts*/) override {
    BV_REQUIRE(CheckImage(image), Status::kFailed, "%s: Invalid image provided\n", __func__);
    return Status::kOk;
  }

  Status TransferRoiImpl(const image_t& image, const RoiDesc& roi, const LinearRegionDesc& region,
                         const RoiModeOpts& mode_opts, const TransferRoiOpts& xfer_opts) override {
    const Result shift = get_roi_loc_shift(loc_shift_list, mode_opts.plane);
    if (!shift.ok()) return shift.status;
    if (!xfer_opts.skip_checks && !CheckRoiLimits(roi_limits_, roi, shift.value, region)) {
      return Status::kFailed;
    }
    const Result bpp = get_lin_image_bpp(bpp_list, mode_opts.plane);
    if (!bpp.ok()) return bpp.status;

    const PlaneRect rect = PlaneRect::Of(roi, bpp.value, shift.value);
    const uint32_t stride = image.fmt_desc.planes[mode_opts.plane].stride;
    uint8_t* pixels =
        Row(image_get_plane_ptr(&image, mode_opts.plane), stride, rect.row) + rect.byte_column;
    if (mode_opts.direction == Direction::kFrameToRegion) {
      return UserdmaMemcpyRectAsync(region.Start(), rect.byte_width, rect.rows, region.stride,
                                    pixels, stride);
    }
    return UserdmaMemcpyRectAsync(pixels, rect.byte_width, rect.rows, stride, region.Start(),
                                  region.stride);
  }

  Status WaitImpl(const TransferRoiOpts& xfer_opts) override {
    if (usecase.engine != Engine::kUserDma) return Status::kOk;
    if (xfer_opts.wait_type == WaitType::kPoll) {
      BV_REQUIRE(bv_userdma_desc_poll(&dma_desc_) == BV_OK, Status::kFailed,
                 "%s: Failed to poll userdma engine\n", __func__);
    } else {
      BV_REQUIRE(bv_userdma_wait_for_idle() == BV_OK, Status::kFailed,
                 "%s: Failed to wait for userdma engine\n", __func__);
    }
    return Status::kOk;
  }

  // These engines hold no resource and have no clock of their own.
  Status CloseUsecaseImpl() override { return Status::kOk; }
  Status DeActivateRoiModeImpl(const RoiModeOpts& /*opts*/) override { return Status::kOk; }
  Status VoteImpl(const VoteParams& /*params*/) override { return Status::kOk; }
  Status EnterSleepImpl() override { return Status::kOk; }
  Status ExitSleepImpl() override { return Status::kOk; }

  Result<ImageLimits> GetImageLimits() const override { return PixelPipe::GetImageLimits(usecase); }

  AlignedRoiParams GetAlignedRoiParams(const RoiShape& shape,
                                       const LinearRegionDesc& region) const override {
    return AlignToLimits(roi_limits_, shape, region);
  }

  Result<uint32_t> GetEfficientRoiWidth() const override {
    return PixelPipe::GetEfficientRoiWidth(usecase);
  }

  Result<uint32_t> GetThreadSliceRowAlignment() const override {
    return PixelPipe::GetThreadSliceRowAlignment(usecase);
  }

 private:
  // Only the user-DMA engine is still at work when this returns.
  Status UserdmaMemcpyRectAsync(void* dst, uint32_t width, uint32_t height, uint32_t dst_stride,
                                const void* src, uint32_t src_stride) {
    if (usecase.engine == Engine::kVectorCopy) {
      bv_opt_memcpy_rect(dst, width, height, dst_stride, src, src_stride);
    } else if (usecase.engine == Engine::kUserDma) {
      const bv_userdma_2d_params_t params = {src, dst, width, height, src_stride, dst_stride};
      BV_REQUIRE(InitUncutUserDmaDesc(dma_desc_, params) == BV_OK, Status::kFailed,
                 "%s: Failed to initialize userdma 2d descriptor\n", __func__);
      BV_REQUIRE(bv_userdma_desc_submit(&dma_desc_) == BV_OK, Status::kFailed,
                 "%s: Failed to submit userdma descriptor\n", __func__);
    } else {
      for (uint32_t y = 0; y < height; ++y) {
        std::memmove(Row(dst, dst_stride, y), Row(src, src_stride, y), width);
      }
    }
    return Status::kOk;
  }

  RoiLimits roi_limits_ = {};
  bv_userdma_desc_t dma_desc_ = {};  // One is enough: at most one transfer is pending.
};

}  // namespace

std::unique_ptr<PixelPipeImpl> CreateLinearEngine() {
  return std::unique_ptr<PixelPipeImpl>(new LinearEngineImpl);
}

}  // namespace bv::pixel_pipe
