// morza-host: takes the place of the telvo service, and drives one stream from a file to a file.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/host/demo.h"
#include "platform/host/error.h"
#include "platform/host/progress.h"
#include "platform/host/stream.h"
#include "platform/host/y4m.h"

namespace host {
namespace {

void UpscaleFile(const Plugin& plugin, const Options& options) {
  const std::string& output_path = options.files[1];
  Y4mReader reader(options.files[0]);
  if (reader.ReadsFrom(output_path)) Fail("the output is the same file as the input");

  const Y4mHeader& header = reader.header();
  Stream stream(plugin, options, header.size);

  // The output is created last, so that a refusal leaves an existing file alone. The library
  // judges the tunables only with the first frame.
  std::optional<Y4mWriter> writer;
  const auto create_output = [&] {
    if (!writer) writer.emplace(output_path, Y4mHeader{stream.output_size(), header.tags});
  };

  Progress progress;
  stream.Run([&](Frame& frame) { return reader.Read(frame); },
             [&](const Frame& frame) {
               create_output();
               writer->Write(frame);
               progress.CountFrame();
             });
  create_output();  // A clip without frames still has a header.
  progress.Finish(header.size, stream.output_size());
}

// A file must not get the number of a closed standard stream, or the log would land in the video.
// The placeholders are open the wrong way round, so using them still fails.
void OccupyClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  }
}

void Run(std::span<char*> args) {
  OccupyClosedStandardStreams();
  const Options options = ParseOptions(args);
  const Plugin plugin;
  if (options.log_mask) plugin.set_logflag(*options.log_mask);

  if (options.help) {
    std::fputs(Usage(plugin.Tunables()).c_str(), stdout);
  } else if (options.files.empty()) {
    RunDemo(plugin, options);
  } else {
    UpscaleFile(plugin, options);
  }
  if (std::fflush(stdout) != 0) FailWithErrno("cannot write standard output");
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
  // A closed pipe or a limit on file size is then a failed write, which has a message.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    host::Run(std::span(argv, argc).subspan(1));
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    host::Report(error);
    return EXIT_FAILURE;
  }
}
