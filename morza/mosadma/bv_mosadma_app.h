// Moves frames between the linear formats and the bandwidth-compressed mosa formats.
#pragma once

#include <memory>
#include <utility>

#include "morza/image/image.h"
#include "morza/image/limits.h"
#include "morza/mosadma/types.h"
#include "morza/runtime/heap.h"
#include "morza/runtime/status.h"
#include "platform/include/export.h"

namespace bv::mosadma_app {

// Holds one use case at a time: a pair of formats and a largest frame size. Every result is kOk or
// kFailed. Transfers only read the object; nothing may run beside an open, close, sleep or wake.
class MORZA_API MosadmaApp : public HeapObject {
 public:
  struct Impl;

  static bool Supported();
  static Features GetFeatures();
  static bool FmtDescSupported(FmtDesc fmt_desc);
  // What frames of the pair must comply with. An unsupported pair fails, with the default limits.
  static std::pair<Status, ImageLimits> GetImageLimits(FmtDesc fmt_desc, bool unaligned);
  static BufProp GetScratchBufProp();

  MosadmaApp();
  MosadmaApp(const MosadmaApp&) = delete;
  MosadmaApp& operator=(const MosadmaApp&) = delete;
  // Closes the use case, if any.
  ~MosadmaApp();

  // Must have succeeded before anything below is called.
  Status Init();

  // Opens a use case on an engine session of its own, after closing the one held. `scratch` stays
  // the caller's. Refused parameters leave the old use case open.
  Status OpenUsecase(const UsecaseParams& usecase, const BufDesc& scratch);
  // The same on the session that the process shares, which is open while any member is awake. All
  // members must name the same worst case.
  Status OpenUsecaseShared(const UsecaseParams& worst, const UsecaseParams& request,
                           const BufDesc& scratch);
  // Succeeds without a use case. After a failure the use case is still open.
  Status CloseUsecase();

  // Linear to mosa, and mosa to linear; `dst` is complete on return. The frames are mapped, of one
  // size, and within the use case and its limits. Their formats are the use case's or their
  // luma-only forms, and the linear frame may have 8 bits in place of 10. The engine moves whole
  // tiles, so the linear buffer must hold the size rounded up to them, in both planes.
  Status Encode(const image_t& src, image_t& dst, const ProcOpts& opts);
  Status Decode(const image_t& src, image_t& dst, const ProcOpts& opts);
  // Whichever of the two the format of `src` calls for.
  Status Transcode(const image_t& src, image_t& dst, const ProcOpts& opts);
  // Extends a full-colour mosa frame in place, to a multiple of rows. Its descriptor is unchanged.
  Status Pad(image_t& image, const PaddingParams& params, const ProcOpts& opts);

  // The shared session applies its members' largest votes at the next transfer.
  Status Vote(const VoteParams& params);

  // A sleeping use case holds no engine session and no vote, and refuses transfers and votes. Both
  // succeed when there is nothing to do, and a failure changes nothing.
  Status EnterSleep();
  Status ExitSleep();

 private:
  std::unique_ptr<Impl> impl_;  // Null until Init.
};

}  // namespace bv::mosadma_app
