// The runtime's threads. One set serves the process, and sleeps while there is no work.
#pragma once

#include <cstdint>

#include "morza/runtime/function_ref.h"

namespace kavi {

// Counts a user. The first starts the threads, and fails if one cannot be started.
bool AcquireWorkers();
// The last user ends them.
void ReleaseWorkers();

// Calls `task` with each index below `count`, on the workers and the calling thread, and returns
// when all are done. Callers take turns, since each keeps all processors busy.
void ParallelFor(uint32_t count, bv::FunctionRef<void(uint32_t)> task);

}  // namespace kavi
