#pragma once

#include <memory>

#include "morza/utils/pixel_pipe/impl.h"

namespace bv::pixel_pipe {

// The implementation of all engines that copy linear frames. Null when the heap refuses.
std::unique_ptr<PixelPipeImpl> CreateLinearEngine();

}  // namespace bv::pixel_pipe
