#include "morza/utils/pixel_pipe/impl.h"

#include "morza/runtime/log.h"

namespace bv::pixel_pipe {
namespace {

Result<uint32_t> LookUp(const PlaneList& list, int32_t plane, const char* caller) {
  BV_REQUIRE(static_cast<uint32_t>(plane) < list.size, {Status::kFailed},
             "%s: Invalid image plane index %d\n", caller, plane);
  return {Status::kOk, list.values[plane]};
}

// The linear form of a frame of 2 × 2, the smallest that every format can take.
Result<image_fmt_desc_t> SampleFrame(image_fmt_t fmt, const char* caller) {
  const image_fmt_t linear = IsCompressed(fmt) ? image_fmt_to_mosa_inv_(fmt) : fmt;
  image_fmt_desc_t desc = {};
  BV_REQUIRE(image_fmt_get_desc_tp_(linear, 2, 2, &desc) == BV_OK, {Status::kFailed},
             "%s: Unable to create image format descriptor\n", caller);
  return {Status::kOk, desc};
}

Status GetLinearImagePlaneBpp(image_fmt_t fmt, PlaneList& list) {
  const auto [status, frame] = SampleFrame(fmt, __func__);
  for (const image_plane_desc_t& plane : Planes(frame)) {
    BV_REQUIRE(plane.bpp.denom == 1, Status::kFailed,
               "%s: Unsupported bpp, denom must be 1 but got %lu\n", __func__, plane.bpp.denom);
    list.values[list.size++] = plane.bpp.num;
  }
  return status;
}

// A plane that is narrower than its frame is the chroma of 4:2:0, halved in both directions.
Status GetRoiLocationShift(image_fmt_t fmt, PlaneList& list) {
  const auto [status, frame] = SampleFrame(fmt, __func__);
  for (const image_plane_desc_t& plane : Planes(frame)) {
    list.values[list.size++] = plane.width < frame.width ? 1 : 0;
  }
  return status;
}

}  // namespace

Result<uint32_t> get_lin_image_bpp(const PlaneList& bpp_list, int32_t plane) {
  return LookUp(bpp_list, plane, __func__);
}

Result<uint32_t> get_roi_loc_shift(const PlaneList& loc_shift_list, int32_t plane) {
  return LookUp(loc_shift_list, plane, __func__);
}

PlaneRect PlaneRect::Of(const RoiDesc& roi, uint32_t bpp, uint32_t shift) {
  const auto in_plane = [&](uint64_t value) {
    return roi.type == RoiType::kFrame ? value >> shift : value;
  };
  return {.row = in_plane(roi.row),
          .byte_column = in_plane(roi.column) * bpp,
          .byte_width = in_plane(roi.width) * bpp,
          .rows = in_plane(roi.height)};
}

AlignedRoiParams AlignToLimits(const RoiLimits& limits, const RoiShape& shape,
                               const LinearRegionDesc& region) {
  // Tiles of this shape abut, so their size decides where the next one starts.
  AlignedRoiParams aligned = {.status = Status::kOk, .region = region};
  aligned.shape.width = RoundUp(shape.width, Lcm(limits.column_alignment, limits.width_alignment));
  aligned.shape.height = RoundUp(shape.height, Lcm(limits.row_alignment, limits.height_alignment));
  aligned.region.stride = RoundUp(region.stride, limits.stride_alignment);
  aligned.region.scanlines = RoundUp(region.scanlines, limits.scanline_alignment);
  return aligned;
}

Status PixelPipeImpl::OpenUsecase(const UsecaseParams& params, const BufDesc& scratch) {
  if (const Status status = OpenUsecaseImpl(params, scratch); status != Status::kOk) return status;
  const image_fmt_t fmt = params.fmt.linear_fmt();
  BV_REQUIRE(GetLinearImagePlaneBpp(fmt, bpp_list) == Status::kOk, Status::kFailed,
             "%s: Unable to retrieve bpp list for format %d\n", __func__, fmt);
  BV_REQUIRE(GetRoiLocationShift(fmt, loc_shift_list) == Status::kOk, Status::kFailed,
             "%s: Unable to retrieve roi location shift list for format %d\n", __func__, fmt);
  usecase = params;
  buf = scratch;
  opened = true;
  return Status::kOk;
}

}  // namespace bv::pixel_pipe
