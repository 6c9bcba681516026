#pragma once

#include "platform/host/options.h"
#include "platform/host/plugin.h"
#include "platform/host/y4m.h"

namespace host {

// Upscales a generated clip, into `writer` if there is one, and prints how close it and a plain
// bilinear upscale come to the clip's full-size original. In auto mode it also prints which network
// each run of frames took. Throws as Stream::Run does.
void RunDemo(const Plugin& plugin, const Options& options, Y4mWriter* writer);

}  // namespace host
