#pragma once

#include "platform/host/options.h"
#include "platform/host/plugin.h"

namespace host {

// Upscales a generated clip, into the demo's output if the options name one, and prints how close
// it and a plain bilinear upscale come to the clip's full-size original.
void RunDemo(const Plugin& plugin, const Options& options);

}  // namespace host
