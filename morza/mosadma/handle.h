// What stands behind an open use case: an engine session of its own, or a share in the process's.
#pragma once

#include <memory>

#include "morza/mosadma/impl_v3p0.h"
#include "morza/runtime/function_ref.h"
#include "morza/runtime/heap.h"

namespace bv::mosadma_app {

// A failed operation changes nothing. Destroying a handle releases whatever it holds.
class Handle : public HeapObject {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  virtual ~Handle() = default;

  virtual Status OpenDmaApp(const UsecaseParams& worst, const UsecaseParams& request,
                            const BufDesc& scratch) = 0;
  // Open and awake.
  virtual bool IsActive() const = 0;

  // These four only while active.
  virtual Status CloseDmaApp() = 0;
  // Lends the engine session to `transfer`, with the votes in force, and returns its result.
  virtual Status Transfer(FunctionRef<Status(ImplV3p0&)> transfer) = 0;
  virtual Status Vote(const VoteParams& params) = 0;
  virtual Status EnterSleep() = 0;

  // Only while asleep.
  virtual Status ExitSleep() = 0;
};

// A closed handle, or null when the heap is exhausted.
std::unique_ptr<Handle> MakeExclusiveHandle();
std::unique_ptr<Handle> MakeSharedHandle();

}  // namespace bv::mosadma_app
