// Where the upscaled clip goes, and what a run leaves there. A file is written in place, as a
// shell's redirection writes it: it keeps its owner, group, mode, links and inode, and a symbolic
// link keeps pointing where it did. Until the first whole frame is ready it is left alone: a new
// file is made then, and one that ends with nothing whole is removed again. The path "-" is
// standard output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/host/descriptor.h"

namespace host {

class Output {
 public:
  // Checks that the path can be written, and changes nothing: an existing file or device is opened
  // for writing, and for a file to be made, the folder that is to hold it must let the host write.
  // A FIFO is opened without waiting for its reader. A path that open refuses otherwise, such as a
  // socket, is refused with the reason.
  explicit Output(const std::string& path);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();  // Removes a new file that holds nothing whole.

  // The name for messages: the path, escaped, or "standard output".
  const std::string& name() const { return name_; }

  // Makes the new file, or waits for a FIFO's reader. Called once the first frame is ready, and
  // only once.
  void Start();
  bool started() const { return started_; }
  bool regular() const;

  // Sends all of the bytes, and returns 0, or the reason that a write failed. Waits for a pipe or a
  // device as long as it takes, and throws Stopped if the run is stopped first.
  int Send(const uint8_t* bytes, size_t count);
  // The bytes sent, from the start of the output.
  uint64_t sent() const { return sent_; }

  // The first `whole` bytes sent hold whole frames, or all of a clip without frames, so that a new
  // file stays. An existing file that the host opened is cut to them the first time, so that none
  // of its old bytes stay.
  void Keep(uint64_t whole);

  // What a run that ends early leaves.
  enum class Left {
    kAsItWas,     // Nothing was written.
    kNotMade,     // A new file was not made, or was removed.
    kWhole,       // The bytes kept are all that it holds.
    kCutBack,     // It is cut back to them.
    kNotCutBack,  // A file that could not be cut back: `error` says why.
    kCannotCut,   // A pipe, socket or device, which ends in part of what was being sent.
  };
  struct Ending {
    Left left;
    int error = 0;
  };
  // Cuts the output back to its first `whole` bytes, or removes a new file that was never kept, and
  // says what it holds. Allocates nothing.
  Ending Abandon(uint64_t whole);

  // "a pipe", "a socket" or "a device", for an output that is no regular file.
  const char* Kind() const;

 private:
  void Make();
  void RemoveMade();
  // What Make makes, for messages.
  std::string Making() const;

  std::string path_, name_;
  std::string to_make_;  // The name that a new file takes: the path, or a dangling link's target.
  Descriptor fd_;        // Not yet open for a new file, or a FIFO without a reader.
  bool standard_ = false;
  bool existed_ = true;
  bool made_ = false;  // Whether the host made the file.
  bool started_ = false;
  bool trimmed_ = false;  // Whether an existing file was cut to what the host wrote.
  mode_t type_ = 0;       // Once started.
  off_t start_ = 0;       // Where the output begins in a file.
  uint64_t sent_ = 0;
  bool kept_ = false;
};

}  // namespace host
