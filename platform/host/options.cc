/*
 * Turns the command line into Options, and the --tune texts into the words of the library's tuning
 * buffer. The work is split by what it needs: ParseOptions runs without the library and keeps each
 * tuning as text, while Usage and EncodeTunings need the library's descriptors and so come after
 * it is loaded. Names are looked up in tables by one shared helper, numbers must fill their whole
 * text, and input that does not fit ends in a Fail whose message says what is taken.
 */
#include "platform/host/options.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "platform/host/error.h"
#include "platform/host/number.h"

namespace host {
namespace {

using Tunable = telvo_tuning_param_desc_t;

// Usage fills in {pipe}, which must stay in the text, since replacing a marker that is not found
// throws. It also appends a line for each tunable, so the paragraph on tunables has to stay last.
constexpr char kUsage[] = R"(Usage: morza-host [OPTION]... [IN.y4m OUT.y4m]

Upscales 8-bit 4:2:0 Y4M video. "-" is standard input or output. Without files, runs the demo:
upscales a generated clip and prints how close it comes to the clip's original. The demo writes
its upscaled clip into the file that --demo-output names, and without that writes no file.

  --scale 1|2|3|3/2     The factor (default 2). The largest inputs are 2560x2560 by 1, 1920x1920
                        by 2, 1280x1280 by 3, and 2432x2560 by 3/2. Width and height are even,
                        and multiples of 4 for 3/2. Auto mode does not measure the quality of
                        an input under 256 or over 1920 on a side, nor of one of more than
                        2500000 pixels that the measure has no memory for, such as 1920x1440 or
                        1920x1920: it upscales those with the network of levels 1 to 20, at the
                        level's gain.
  --mode MODE           passthrough: the plain bilinear upscale.
                        manual: the level chooses the network and its gain.
                        auto (default): the level chooses the gain, and the measured quality of
                        the input chooses the network. By 3/2 it is softer than Lanczos on clean
                        video, for which it takes the smoothing network.
  --level 0..40         0 adds no detail. 1 to 20 are gains of 0.1 to 2.0 (default 10, a gain of
                        1.0), and 21 to 40 the same on the network that smooths its output. The
                        gain also scales how far the networks re-centre the luma: at 0 it sits
                        0.5, 1 and 0.25 output pixels up and left by 2, 3 and 3/2, and at a gain
                        of 1.0 it is centred. The chroma stays 1, 2 and 0.5 pixels up and left.
  --layout linear|mosa  How frames are lent to the library: as plain NV12 (default), or in the
                        compressed layout of the device. The picture is the same.
  --tune NAME=VALUE     Sets one of the tunables below. May be repeated.
  --demo-output FILE    Where the demo writes its upscaled clip.
  --log-mask HEX        What the library logs to standard error, as the sum of these bits:
                        1 traces, 2 information, 4 power votes, 8 errors, 10 fatal conditions,
                        and 20 the few failures that it prints whatever the mask, a bit that no
                        mask clears (default 3c, at most 3f).
  --help                Prints this text.

An option given more than once takes its last value. Each --tune adds a setting, and of two for
the same tunable the last counts.

Exit status: 0 on success, which for a clip means that all of it is written; 1 after any failure;
and after a signal that stopped the run, the host ends by that signal once its message is out, so
that a loop of runs stops too, and a shell shows 128 plus its number: 130 after SIGINT, 143 after
SIGTERM, 129 after SIGHUP, 131 after SIGQUIT and 152 after SIGXCPU. Each of these stops a clip's
run or the demo: the host stops waiting for input or output at once, lets the library go once the
frame that it upscales is done, and ends. A terminal that nobody reads holds no stop: the host drops
a count of frames or a last line that it does not take. A signal that the host is started with
ignored, as nohup ignores SIGHUP, stays ignored.

What stays in OUT.y4m. It is checked before any input is read, and left alone until the first
frame is upscaled. It is then written in place, as a shell's > writes it, so that a file keeps its
owner, group, mode, links and inode, and a link keeps pointing where it did; a new file is made
then. So a failure or a signal before that leaves an existing file as it was and makes no new one,
and so does a header that cannot be written at all. Later, OUT.y4m keeps its header and the frames
before the one that failed, each whole: after bad input, a frame that the library refuses, or a
lack of memory or of threads, the frames written until then; after a failed write or a signal, a
file is cut back to its last whole frame, and a new file without one is removed. A pipe or a device
cannot be cut back, and may end in part of a frame. SIGKILL, which no program can catch, leaves
what was written by then: part of a frame too, and in an existing file, until its first frame is
whole, its old bytes after the new. The last line on standard error says what failed, and what
the output holds. Bytes of the input that could steer a terminal show in it as \xHH, and a Y4M
header or FRAME line that holds control characters is refused.

Interlaced input (It, Ib or Im in the header, or per frame) is upscaled as progressive frames, and
its tags are copied. To deinterlace it, filter it before the pipe, e.g.
  {pipe}

Tunables. Auto mode rates the first N_CONSECUTIVE_FRAMES of every EVAL_FRAMERATE frames. It takes
the smoothing network when they score above L1_THRESHOLD, and leaves it below GAN_THRESHOLD.
EVAL_FRAMERATE must be above N_CONSECUTIVE_FRAMES, and L1_THRESHOLD not below GAN_THRESHOLD, with
the default standing for a tunable that is not given.
)";

// Every bit that a mask of the library defines.
constexpr uint32_t kLogBits = 0x3f;

// The values that the library gives the tunables that a run does not set. Its descriptors do not
// tell them.
struct Default {
  std::string_view name;
  // In the unit that a user types, not in steps of the tunable's word, so that it compares
  // directly with what SettingOf reads from the buffer.
  double value;
};
constexpr Default kDefaults[] = {
    {"MORZA_TUNE_VQA_L1_THRESHOLD", 38},
    {"MORZA_TUNE_VQA_GAN_THRESHOLD", 37},
    {"MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES", 3},
    {"MORZA_TUNE_VQA_EVAL_FRAMERATE", 30},
};

// `larger` must be above `smaller`, or where `equal_allowed`, not below it.
struct Order {
  std::string_view larger, smaller;
  bool equal_allowed;
  std::string_view reason;
};
// The defaults keep both orders, 30 above 3 and 38 not below 37, so a run without --tune passes.
// One setting alone can break an order: an L1 threshold of 36 falls below the default 37.
constexpr Order kOrders[] = {
    {"MORZA_TUNE_VQA_EVAL_FRAMERATE", "MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES", false,
     "a window must be longer than the frames of it that are rated"},
    {"MORZA_TUNE_VQA_L1_THRESHOLD", "MORZA_TUNE_VQA_GAN_THRESHOLD", true,
     "or auto mode would switch networks at every window"},
};

template <class Value>
struct Choice {
  std::string_view name;
  Value value;
};

constexpr Choice<uint32_t> kModes[] = {{"passthrough", TELVO_MODE_PASSTHROUGH},
                                       {"manual", TELVO_MODE_MANUAL},
                                       {"auto", TELVO_MODE_AUTO}};
constexpr Choice<bool> kLayouts[] = {{"linear", false}, {"mosa", true}};

// The entry of the table that has the given name.
template <class Table>
const auto& Choose(std::string_view option, const Table& table, std::string_view name) {
  // Gathers the names passed on the way, so that the message can list them all when none matches.
  // The result refers into the table, which must outlive it.
  std::string names;
  for (const auto& entry : table) {
    if (name == entry.name) return entry;
    names.append(names.empty() ? "" : ", ").append(entry.name);
  }
  Fail(option, " takes one of ", names, ", not '", name, "'");
}

uint32_t ParseLevel(std::string_view text) {
  // An unsigned parse takes no sign and no spaces, so -1, +5 and an empty text are refused, as is
  // a number too large for 32 bits.
  const std::optional<uint32_t> level = ParseNumber<uint32_t>(text);
  if (!level || *level > TELVO_MAX_LEVEL) {
    Fail("--level takes a whole number from 0 to ", TELVO_MAX_LEVEL, ", not '", text, "'");
  }
  return *level;
}

uint32_t ParseMask(std::string_view text) {
  // from_chars does not accept a 0x prefix, so it is cut off first: 0x3c and 3c both give 60. A
  // bare 0x leaves an empty text, which is refused.
  const bool prefixed = text.starts_with("0x") || text.starts_with("0X");
  const std::optional<uint32_t> mask = ParseNumber<uint32_t>(text.substr(prefixed ? 2 : 0), 16);
  if (!mask || *mask > kLogBits) {
    Fail("--log-mask takes a hexadecimal number from 0 to ", std::hex, kLogBits, ", not '", text,
         "'");
  }
  return *mask;
}

// How many steps of a tunable's word make 1.
double Unit(const Tunable& tunable) {
  return tunable.type == TELVO_TUNING_TYPE_Q16 ? TELVO_TUNING_Q16_ONE : 1;
}

std::string Range(const Tunable& tunable) {
  return Concat(tunable.type == TELVO_TUNING_TYPE_Q16 ? "a number" : "a whole number", " from ",
                tunable.min / Unit(tunable), " to ", tunable.max / Unit(tunable));
}

const Default* DefaultOf(std::string_view name) {
  const auto found = std::ranges::find(kDefaults, name, &Default::name);
  return found == std::end(kDefaults) ? nullptr : found;
}

// A tunable's value in its own unit, and whether the run gave it.
struct Setting {
  double value;
  bool given;
};

// The words of one record of the tuning buffer: the id, the number of values and the value.
constexpr size_t kRecordWords = 3;

// What the tuning buffer `words` leaves the named tunable: the last value that it sets, since the
// library applies them in order, or else the default. None if neither is known.
std::optional<Setting> SettingOf(std::string_view name, std::span<const Tunable> tunables,
                                 std::span<const uint32_t> words) {
  const auto tunable =
      std::ranges::find_if(tunables, [&](const Tunable& each) { return each.name == name; });
  // Without a descriptor there is no id to look for, and the default is not used either.
  // CheckOrders then passes over an order that names this tunable.
  if (tunable == tunables.end()) return std::nullopt;
  std::optional<Setting> setting;
  if (const Default* fallback = DefaultOf(name)) setting = {fallback->value, false};
  // Word 0 is the count of settings, so the records start at 1. Two settings make 7 words with
  // records at 1 and 4; the next would start at 7 and end past the buffer.
  for (size_t record = 1; record + kRecordWords <= words.size(); record += kRecordWords) {
    if (words[record] == tunable->id) setting = {words[record + 2] / Unit(*tunable), true};
  }
  return setting;
}

std::string Describe(std::string_view name, Setting setting) {
  return Concat(name, " (", setting.value, setting.given ? "" : ", the default", ")");
}

// Refuses a tuning buffer that breaks an order between two tunables.
void CheckOrders(std::span<const Tunable> tunables, std::span<const uint32_t> words) {
  for (const Order& order : kOrders) {
    const std::optional<Setting> larger = SettingOf(order.larger, tunables, words);
    const std::optional<Setting> smaller = SettingOf(order.smaller, tunables, words);
    if (!larger || !smaller) continue;
    const bool holds =
        order.equal_allowed ? larger->value >= smaller->value : larger->value > smaller->value;
    if (!holds) {
      Fail(Describe(order.larger, *larger),
           order.equal_allowed ? " must not be below " : " must be above ",
           Describe(order.smaller, *smaller), ": ", order.reason);
    }
  }
}

uint32_t EncodeValue(const Tunable& tunable, std::string_view text) {
  // Text that is not a number becomes NAN, which fails every comparison. The range test below is
  // therefore a negated "inside" test: asking whether the word is below the minimum or above the
  // maximum would let NAN through. A typed "nan" is refused the same way.
  const double word = ParseNumber<double>(text).value_or(NAN) * Unit(tunable);
  // A Q16 value between two steps is rounded to the nearest at the end, but a whole-number tunable
  // refuses a fraction: 3.0 passes and 3.5 does not.
  const bool representable = tunable.type == TELVO_TUNING_TYPE_Q16 || word == std::floor(word);
  if (!(word >= tunable.min && word <= tunable.max && representable)) {
    Fail(tunable.name, " takes ", Range(tunable), ", not '", text, "'");
  }
  return std::lround(word);
}

}  // namespace

// Walks the arguments once, from the first after the program's name. A repeated option overwrites
// its field, while --tune and file names add to their lists. Numbers and choices are checked as
// they are met; how the options fit together is checked after the loop, when the order in which
// they came no longer matters.
Options ParseOptions(std::span<char*> args) {
  Options options;
  for (auto next = args.begin(); next != args.end();) {
    const std::string_view arg = *next++;
    // Both "--option VALUE" and "--option=VALUE".
    const std::string_view option = arg.substr(0, arg.find('='));
    // Call this at most once per option, since without an "=" it moves on to the next argument and
    // takes it whatever it looks like: "--demo-output --help" names a file "--help". Only the
    // first "=" splits, so "--tune=A=3" yields "A=3".
    const auto value = [&]() -> std::string_view {
      if (option != arg) return arg.substr(option.size() + 1);
      if (next == args.end()) Fail(option, " needs a value; see --help");
      return *next++;
    };

    // An empty argument lands here too and counts as a file, so that the checks below can say
    // which path is empty.
    if (arg == "-" || !arg.starts_with('-')) {
      options.files.emplace_back(arg);
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (option == "--scale") {
      options.scale = Choose(option, kScales, value());
    } else if (option == "--mode") {
      options.mode = Choose(option, kModes, value()).value;
    } else if (option == "--level") {
      options.level = ParseLevel(value());
    } else if (option == "--layout") {
      options.mosa = Choose(option, kLayouts, value()).value;
    } else if (option == "--tune") {
      options.tunings.emplace_back(value());
    } else if (option == "--log-mask") {
      options.log_mask = ParseMask(value());
    } else if (option == "--demo-output") {
      options.demo_output = value();
    } else {
      Fail("unknown option '", arg, "'; see --help");
    }
  }
  // Help skips the checks on files, so it works beside a lone input path. An unknown option or a
  // bad value has already failed in the loop, even with --help given.
  if (options.help) return options;
  // Past this check there are no files or exactly two, which the indexing below relies on.
  if (!options.files.empty() && options.files.size() != 2) {
    Fail("give both an input and an output file, or neither; see --help");
  }
  if (!options.files.empty() && options.files[0].empty()) {
    Fail("the input's path is empty; give a file, or - for standard input");
  }
  if (!options.files.empty() && options.files[1].empty()) {
    Fail("the output's path is empty; give a file, or - for standard output");
  }
  if (options.demo_output && options.demo_output->empty()) {
    Fail("the path that --demo-output takes is empty");
  }
  // Standard output carries the demo's report.
  if (options.demo_output && (!options.files.empty() || *options.demo_output == "-")) {
    Fail("--demo-output takes a file for the demo, which runs without files; see --help");
  }
  return options;
}

std::string DeinterlacingPipe() {
  char path[PATH_MAX];
  // readlink adds no terminating zero and cuts a long path without an error. A length that fills
  // the buffer may thus be a cut path, and the plain program name is used instead.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  const std::string program = length > 0 && static_cast<size_t>(length) < sizeof path
                                  ? std::string(path, length)
                                  : "morza-host";
  // Quoted for a shell where it holds more than the characters of a plain path.
  const bool plain = std::ranges::all_of(program, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("/._+-").find(c) != std::string_view::npos;
  });
  std::string quoted = plain ? program : "'";
  if (!plain) {
    // Nothing can be escaped inside single quotes, so a quote in the path closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    for (const char c : program) quoted.append(c == '\'' ? "'\\''" : std::string(1, c));
    quoted.append("'");
  }
  return Concat("ffmpeg -i IN -vf yadif -pix_fmt yuv420p -f yuv4mpegpipe - | ", quoted,
                " - OUT.y4m");
}

std::string Usage(std::span<const Tunable> tunables) {
  std::string text = kUsage;
  const std::string_view marker = "{pipe}";
  text.replace(text.find(marker), marker.size(), Escaped(DeinterlacingPipe()));
  for (const Tunable& tunable : tunables) {
    const Default* fallback = DefaultOf(tunable.name);
    text.append(Concat("  ", tunable.name, ": ", Range(tunable)));
    if (fallback) text.append(Concat(" (default ", fallback->value, ")"));
    text.append("\n");
  }
  return text;
}

// The buffer is the count of settings, then an id, a 1 and the value for each. No settings give
// the single word 0, and two give 7 words. A tunable set twice keeps both records, and both are
// counted.
std::vector<uint32_t> EncodeTunings(std::span<const std::string> tunings,
                                    std::span<const Tunable> tunables) {
  std::vector<uint32_t> words = {static_cast<uint32_t>(tunings.size())};
  for (const std::string_view tuning : tunings) {
    // The name ends at the first "=". With nothing after it, the value is an empty text, which
    // EncodeValue refuses.
    const size_t equals = tuning.find('=');
    if (equals == std::string_view::npos) Fail("--tune takes NAME=VALUE, not '", tuning, "'");
    const Tunable& tunable = Choose("--tune", tunables, tuning.substr(0, equals));
    words.insert(words.end(), {tunable.id, 1, EncodeValue(tunable, tuning.substr(equals + 1))});
  }
  // Only the complete buffer can be judged: an L1 threshold of 30 breaks the order against the
  // default 37, but is fine if a later setting lowers the GAN threshold to 29.
  CheckOrders(tunables, words);
  return words;
}

}  // namespace host
