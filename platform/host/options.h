// The command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/frame.h"

namespace host {

struct Scale {
  std::string_view name;
  uint32_t num, denom;
  Size largest_input;
  uint32_t multiple;  // Of the input's width and height.

  Size Apply(Size size) const { return {size.width * num / denom, size.height * num / denom}; }
};

// An output is at most 3840 wide and high, an input 2560, and a scaled input 2432 wide.
inline constexpr Scale kScales[] = {
    {"1", 1, 1, {2560, 2560}, 2},
    {"2", 2, 1, {1920, 1920}, 2},
    {"3", 3, 1, {1280, 1280}, 2},
    {"3/2", 3, 2, {2432, 2560}, 4},
};

struct Options {
  Scale scale = kScales[1];
  uint32_t mode = TELVO_MODE_AUTO;
  uint32_t level = 10;
  bool mosa = false;
  std::vector<std::string> tunings;  // Each NAME=VALUE.
  std::optional<uint32_t> log_mask;
  std::vector<std::string> files;  // The input and the output, or none.
  std::optional<std::string> demo_output;
  bool help = false;
};

Options ParseOptions(std::span<char*> args);

// A pipe that deinterlaces a clip before this host upscales it, with the path of the program that
// runs, quoted for a shell where it needs to be.
std::string DeinterlacingPipe();

// The text of --help.
std::string Usage(std::span<const telvo_tuning_param_desc_t> tunables);

// The library's tuning buffer for the given settings, each checked against its descriptor, and
// all against the orders that some tunables keep, with the library's defaults for those not given.
std::vector<uint32_t> EncodeTunings(std::span<const std::string> tunings,
                                    std::span<const telvo_tuning_param_desc_t> tunables);

}  // namespace host
