// The values that pixel pipes take and give.
#pragma once

#include <cstdint>

#include "morza/image/format.h"
#include "morza/mosadma/types.h"
#include "morza/runtime/status.h"

namespace bv::pixel_pipe {

// On failure `value` is default-constructed.
template <class T>
struct Result {
  bool ok() const { return status == Status::kOk; }

  Status status;
  T value = {};
};

// All but kMosaDma are the linear engines. A value without a name acts as kRowCopy.
enum class Engine : uint32_t {
  kVectorCopy = 0,
  kMosaDma = 1,  // Not supported.
  kUserDma = 2,  // Asynchronous. Takes byte widths, heights and strides up to 65535.
  kRowCopy = 3,
};

enum class WaitType : uint32_t {
  kIdle = 0,  // Blocks until the thread's engine has done all its work, not just this pipe's.
  kPoll = 1,  // Spins until this pipe's transfer is done.
};

enum class CacheOp : uint32_t {
  kDefault = 0,  // The engine's choice: the linear engines do not clean.
  kClean = 1,    // Writes back and invalidates the data cache.
  kSkip = 2,
};

enum class MemType : uint32_t { kCached = 0, kUncached = 1 };

enum class Direction : uint32_t { kFrameToRegion = 0, kRegionToFrame = 1 };

enum class RoiType : uint32_t {
  kFrame = 0,  // Counts the frame's pixels, and is halved for a subsampled plane.
  kPlane = 1,  // Counts the plane's own pixels.
};

enum class Completion : uint32_t { kDeferred = 0, kWait = 1 };

using mosadma_app::FmtDesc;

// The one `mode` that the linear engines refuse. They ignore any other.
constexpr uint32_t kNonLinearMode = 1;

struct PixelPipeConfig {
  Engine engine;
  uint32_t mode;
  FmtDesc fmt;
};

// A configuration, and the largest frame that it will carry.
struct UsecaseParams : PixelPipeConfig {
  uint32_t width;
  uint32_t height;
};

// Scratch that the caller lends for as long as a use case is open.
using mosadma_app::BufDesc;

struct ScratchBufProp {
  uint32_t size;
  uint32_t alignment;
  bool operator==(const ScratchBufProp&) const = default;
};

// A region of interest: a rectangle of a frame, in pixels.
struct RoiDesc {
  RoiType type;
  int32_t row;
  int32_t column;
  int32_t width;
  int32_t height;
  bool operator==(const RoiDesc&) const = default;
};

struct RoiShape {
  uint32_t width;
  uint32_t height;
  bool operator==(const RoiShape&) const = default;
};

// `scanlines` rows of `stride` bytes at `addr`. A rectangle starts `offset` bytes into them.
struct LinearRegionDesc {
  uint8_t* Start() const { return static_cast<uint8_t*>(addr) + offset; }

  void* addr;
  uint32_t offset;
  MemType mem_type;
  uint32_t stride;
  uint32_t scanlines;
  bool operator==(const LinearRegionDesc&) const = default;
};

// What an engine asks of a region, and of a ROI in frame coordinates. Nothing satisfies 0.
struct RoiLimits {
  uint32_t addr_alignment;
  uint32_t row_alignment;
  uint32_t column_alignment;
  uint32_t width_alignment;
  uint32_t height_alignment;
  uint32_t stride_alignment;
  uint32_t scanline_alignment;
  bool operator==(const RoiLimits&) const = default;
};

// All zeros, but for the status, on failure.
struct AlignedRoiParams {
  Status status;
  RoiShape shape;
  LinearRegionDesc region;
};

struct RoiModeOpts {
  Direction direction;
  uint32_t plane;
  CacheOp cache_op;  // For the whole frame, as ROI mode starts.
};

struct TransferRoiOpts {
  uint8_t skip_checks = 0;  // Those of the RoiLimits. Bounds are always checked.
  uint8_t reserved = 0;
  Completion wait_for_completion = Completion::kWait;
  WaitType wait_type = WaitType::kIdle;
  CacheOp cache_op = CacheOp::kDefault;  // For the region, unless that is uncached.
};

struct TransferPlanesOpts {
  uint32_t first_plane;
  uint32_t end_plane;  // Not included. May lie beyond the last plane.
  CacheOp src_cache_op;
  CacheOp dst_cache_op;
  MemType src_mem_type;
  MemType dst_mem_type;
};

// No engine needs to be told anything for its vote.
struct VoteParams {};

}  // namespace bv::pixel_pipe
