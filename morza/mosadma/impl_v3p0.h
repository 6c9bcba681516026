// The binding to the engine's DmaApp3 entries: it turns use cases and images into their records.
#pragma once

#include <cstdint>

#include "morza/image/image.h"
#include "morza/mosadma/types.h"
#include "morza/runtime/status.h"

namespace bv::mosadma_app {

// Holds at most one engine session, and takes no lock. Images have passed the checks of checks.h.
class ImplV3p0 {
 public:
  ImplV3p0() = default;
  ImplV3p0(const ImplV3p0&) = delete;
  ImplV3p0& operator=(const ImplV3p0&) = delete;
  ~ImplV3p0();

  // Only while closed. `scratch` is checked, but the engine is not given it.
  Status OpenDmaApp(const UsecaseParams& usecase, const BufDesc& scratch);
  // This and the transfers and votes only while open. After a failure the session is still open.
  Status CloseDmaApp();
  bool IsOpen() const { return handle_ != nullptr; }

  Status Encode(const UsecaseParams& usecase, const image_t& src, image_t& dst);
  Status Decode(const UsecaseParams& usecase, const image_t& src, image_t& dst);
  Status Pad(const UsecaseParams& usecase, image_t& image, const PaddingParams& params);
  Status Vote(const VoteParams& params);

 private:
  void* handle_ = nullptr;
};

// What a session asks of its scratch buffer.
BufProp RequiredScratch();

// The bytes of locked L2 cache that a session for the use case needs.
Status RequiredLockedL2Size(const UsecaseParams& usecase, uint32_t& out);

}  // namespace bv::mosadma_app
