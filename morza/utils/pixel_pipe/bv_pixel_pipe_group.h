#pragma once

#include <cstdint>
#include <span>

#include "morza/runtime/function_ref.h"
#include "morza/utils/pixel_pipe/bv_pixel_pipe.h"

namespace bv::pixel_pipe {

// A fixed number of pipes that open, close and sleep together, over one scratch buffer. Between
// those operations, each pipe may be driven from a thread of its own.
class MORZA_API PixelPipeGroup {
 public:
  // Gives the use case for the pipe of an index.
  using UsecaseFactory = FunctionRef<Result<UsecaseParams>(int32_t)>;

  // The scratch that `count` pipes need together: of one engine, or of any mix of engines. Fails
  // when that does not fit 32 bits.
  static Result<ScratchBufProp> GetScratchBufProp(Engine engine, int32_t count);
  static Result<ScratchBufProp> GetScratchBufProp(int32_t count);

  PixelPipeGroup() = default;
  PixelPipeGroup(const PixelPipeGroup&) = delete;
  PixelPipeGroup& operator=(const PixelPipeGroup&) = delete;
  ~PixelPipeGroup();

  // Replaces the pipes with `count` new ones. For a negative count, and when the heap refuses, it
  // fails and the old pipes stay as they are.
  Status Init(int32_t count);

  // Open a use case on every pipe, or leave them all closed. `buf` stays the caller's.
  Status OpenUsecase(const UsecaseParams& params, const BufDesc& buf);
  Status OpenUsecase(UsecaseFactory factory, const BufDesc& buf);

  // Each visits the pipes in order, and stops at the first that fails.
  Status CloseUsecase();
  Status EnterSleep();
  Status ExitSleep();

  // Valid until the next Init.
  std::span<PixelPipe> pipes() { return pipes_; }

 private:
  std::span<PixelPipe> pipes_;  // Owned.
};

}  // namespace bv::pixel_pipe
