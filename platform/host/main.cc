// morza-host: takes the place of the telvo service, and drives one stream from a file to a file.

#include <csignal>
#include <cstdlib>
#include <optional>

#include "platform/host/demo.h"
#include "platform/host/descriptor.h"
#include "platform/host/error.h"
#include "platform/host/progress.h"
#include "platform/host/stop.h"
#include "platform/host/stream.h"
#include "platform/host/y4m.h"

namespace host {
namespace {

// A shell's status for a process that a signal ended.
constexpr int kSignalStatusBase = 128;
// How long a terminal that nobody reads may hold the end of a run that a signal stopped.
constexpr int kStopMessageMilliseconds = 50;

void Upscale(const Plugin& plugin, const Options& options, Y4mReader& reader, Y4mWriter& writer) {
  const Y4mHeader& header =
      Doing({"reading the header"}, [&]() -> const Y4mHeader& { return reader.ReadHeader(); });
  Stream stream =
      Doing({"starting the stream"}, [&] { return Stream(plugin, options, header.size); });
  Doing({"writing the header"}, [&] { writer.Begin({stream.output_size(), header.tags}); });

  Progress progress;
  stream.Run([&](Frame& frame) { return reader.Read(frame); },
             [&](const Frame& frame) {
               writer.Write(frame);
               progress.CountFrame();
             });
  Doing({"writing the header"}, [&] { writer.Finish(); });  // A clip without frames has one.
  progress.Finish(header.size, stream.output_size());
  // One that came with the last frame, or while the last line was printed: the one after says so.
  if (StopSignal() != 0) throw Stopped();
}

// Ends a run that `error` cut short, and returns the status of the process. Cuts the output back
// to whole frames, if there is one, and says why the run ended and what the output holds. Takes no
// memory, so that it is said when none is left.
int EndEarly(const std::exception& error, Y4mWriter* writer) {
  const int signal = StopSignal();
  const bool begun = writer && writer->begun();
  const char* output = writer ? writer->Abandon() : nullptr;  // Before all else.
  if (signal != 0) {
    Tell({"morza-host: stopped by ", StopSignalName(signal), output ? "; " : "",
          output ? output : "", "\n"},
         kStopMessageMilliseconds);
    return kSignalStatusBase + signal;
  }
  // Before the output was begun, it is as it was, and the message has nothing to add.
  if (begun) {
    std::fprintf(stderr, "morza-host: %s; %s\n", error.what(), output);
  } else {
    Report(error);
  }
  return EXIT_FAILURE;
}

// Returns the status of the process.
int UpscaleFile(const Plugin& plugin, const Options& options) {
  // All that does not depend on the input is checked before a byte of it is read.
  Doing({"checking the tunables"}, [&] { EncodeTunings(options.tunings, plugin.Tunables()); });
  Y4mWriter writer = Doing({"opening the output"}, [&] { return Y4mWriter(options.files[1]); });
  Y4mReader reader = Doing({"opening the input"}, [&] { return Y4mReader(options.files[0]); });
  Doing({"checking that the output is not the input"}, [&] {
    if (reader.ReadsFrom(options.files[1])) Fail("the output is the same file as the input");
  });

  try {
    Upscale(plugin, options, reader, writer);  // The library is let go on the way out.
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    return EndEarly(error, &writer);
  }
}

// Returns the status of the process.
int Demo(const Plugin& plugin, const Options& options) {
  // Only a file that the user names, so that the folder where the demo runs stays as it was.
  std::optional<Y4mWriter> writer;
  if (options.demo_output) {
    Doing({"opening the demo's output"}, [&] { writer.emplace(*options.demo_output); });
  }
  try {
    RunDemo(plugin, options, writer ? &*writer : nullptr);
    if (StopSignal() != 0) throw Stopped();  // One that came while the report was printed.
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    return EndEarly(error, writer ? &*writer : nullptr);
  }
}

int Run(std::span<char*> args) {
  OccupyClosedStandardStreams();
  const Options options = Doing({"reading the options"}, [&] { return ParseOptions(args); });
  if (!options.help) CatchStopSignals();  // Before the library can start a thread.
  const Plugin plugin = Doing({"loading the library"}, [] { return Plugin(); });
  if (options.log_mask) plugin.set_logflag(*options.log_mask);

  int status = EXIT_SUCCESS;
  if (options.help) {
    const std::string usage = Doing({"writing the help"}, [&] { return Usage(plugin.Tunables()); });
    if (std::fputs(usage.c_str(), stdout) == EOF) {
      Doing({"writing the help"}, [] { FailWithErrno("cannot write standard output"); });
    }
  } else if (options.files.empty()) {
    status = Demo(plugin, options);
  } else {
    status = UpscaleFile(plugin, options);
  }
  // A print that failed before leaves its mark, though the flush has nothing left to fail.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Doing({"writing standard output"}, [] { FailWithErrno("cannot write standard output"); });
  }
  return status;
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
  // A closed pipe or a limit on file size is then a failed write, which has a message.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  int status = EXIT_FAILURE;
  try {
    status = host::Run(std::span(argv, argc).subspan(1));
  } catch (const std::bad_alloc&) {
    std::fputs("morza-host: out of memory\n", stderr);  // Only where no task says more.
  } catch (const std::exception& error) {
    host::Report(error);
  }
  host::EndByStopSignal();  // Whatever else ended the run.
  return status;
}
