#pragma once

#include "platform/host/options.h"
#include "platform/host/plugin.h"

namespace host {

// Upscales a generated clip, into the demo's output if the options name one, and prints how close
// it and a plain bilinear upscale come to the clip's full-size original. In auto mode it also
// prints which network each run of frames took.
void RunDemo(const Plugin& plugin, const Options& options);

}  // namespace host
