// What tests may ask of the operating-system stand-in. The library never includes this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/include/export.h"
#include "platform/include/kel.h"
#include "platform/include/tavos.h"

namespace standin {

// The calls of all stand-ins that can be made to fail.
enum class Call {
  kAny,  // Matches each of the others.
  kAllocate,
  kThreadCreate,
  kThreadPriority,
  kMap,
  kUnmap,
  kPoolAttach,
  kRegionCreate,
  kSkraQuery,
  kSkraRequest,
  kUserDmaStatus,  // A poll or wait of the user-DMA engine reports a fault.
  kBweReserve,
  kPowerSet,
  kPowerRequest,
  kDmaOpen,
  kDmaClose,
  kDmaTransfer,
  kDmaVote,
  kKaviProviders,
  kKaviLog,
  kKaviBackend,
  kKaviContext,
  kKaviRetrieve,
  kKaviExecute,
  kCount,
};

// Lets `after` calls of the kind pass and fails the next `times`, in place of any earlier order.
MORZA_API void Fail(Call call, uint32_t after = 0, uint32_t times = 1);
// How many calls have been failed since the last Reset.
MORZA_API uint32_t FailedCalls();
// How many calls of the kind have been made since the last Reset.
MORZA_API uint32_t CallCount(Call call);
// For the stand-ins: counts the call and says whether it must fail.
MORZA_API bool Fails(Call call);

MORZA_API void SetPresent(kel_entry_t entry, bool present);
// Overrides the number of vector contexts that tavos_bwe_get_units reports.
MORZA_API void SetVectorContexts(uint8_t count);
// The calling thread's user-DMA engine copies nothing during its next `polls` polls, and so stays
// running once it has work. A wait still completes the work.
MORZA_API void HoldUserDma(uint32_t polls);

// Withdraws every order above and zeroes the counts.
MORZA_API void Reset();

struct Message {
  enum Route { kDebug, kDebugV2, kDebugRuntime } route;
  int level;
  std::string file;
  int line;
  std::string text;
};

// Sends prints to `sink`, one at a time, instead of standard error. Null ends that.
MORZA_API void SetPrintSink(std::function<void(const Message&)> sink);
// The mask that the run-time logging switch was last given.
MORZA_API uint32_t RuntimeLogMask();

struct CacheClean {
  const void* addr;
  uint32_t size;
  tavos_cache_op_t op;
  bool operator==(const CacheClean&) const = default;
};

// Reports each cache clean to `sink`, one at a time. Null ends that.
MORZA_API void SetCacheCleanSink(std::function<void(const CacheClean&)> sink);

// The attributes of the thread that was started last.
MORZA_API tavos_thread_attr_t LastThreadAttr();

// What has been taken and not given back.
MORZA_API size_t LiveHeapBlocks();
MORZA_API size_t LiveThreads();
MORZA_API size_t LiveMapReferences();

}  // namespace standin
