// Streams of 8-bit 4:2:0 frames in the YUV4MPEG2 format. The path "-" is standard input or output.
// Every wait for input or output ends when the run is stopped (stop.h), with Stopped.
#pragma once

#include <string>
#include <vector>

#include "platform/host/frame.h"
#include "platform/host/output.h"
#include "platform/host/text.h"

namespace host {

struct Y4mHeader {
  Size size;
  std::string tags;  // All but the size, each after a space.
};

class Y4mReader {
 public:
  // Opens the input and reads nothing yet. A FIFO is opened without waiting for its writer.
  explicit Y4mReader(const std::string& path);

  // Reads and checks the header.
  const Y4mHeader& ReadHeader();

  // Whether writing to `output_path` would overwrite what is being read.
  bool ReadsFrom(const std::string& output_path) const;

  // Returns false at the end of the stream.
  bool Read(Frame& frame);

 private:
  // How a line ended: at its newline, at the end of the input, or at the length limit.
  enum class LineEnd { kNewline, kEndOfInput, kTooLong };

  LineEnd ReadLine(std::string& line);
  void ParseHeader(std::string_view line);
  void ReadSamples(uint8_t* samples, size_t count);
  size_t Take(uint8_t* bytes, size_t count);
  bool Fill();
  void TellIfInterlaced(std::string_view tags, size_t frame);
  [[noreturn]] void FailAsCutOff() const;

  std::string name_;
  Descriptor fd_;
  std::vector<uint8_t> buffer_;
  size_t next_ = 0, end_ = 0;  // The bytes of the buffer not yet taken.
  Y4mHeader header_ = {};
  std::vector<uint8_t> chroma_;
  size_t frames_ = 0;
  bool told_interlaced_ = false;
};

// Frames the upscaled clip for its output (output.h).
class Y4mWriter {
 public:
  // Checks the output, and writes nothing yet, so that a path that cannot be written is refused at
  // once.
  explicit Y4mWriter(const std::string& path);
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  // Sets the header, which is written with the first frame, or by Finish.
  void Begin(const Y4mHeader& header);

  // The frame has left the process on return, so a failure is never found late.
  void Write(const Frame& frame);

  // Writes the header of a clip without frames.
  void Finish();

  // The output's name for messages.
  const std::string& name() const { return output_.name(); }

  // Whether the output may have changed, or is a pipe or device that was written to.
  bool begun() const { return output_.started() && (output_.sent() > 0 || !output_.regular()); }

  // For a run that ends early: cuts a file back to its last whole frame, or removes a new file that
  // holds no whole frame, and says what the output holds, as words that can follow a message. The
  // words lie in room that the writer set aside when it was made, so that they are said when no
  // memory is left, and stay until the next call.
  const char* Abandon();

 private:
  void Start();
  void Put(const void* bytes, size_t count);
  void Flush();
  void Send(const uint8_t* bytes, size_t count);
  void SayNext();
  void SayWholeFrames();

  Output output_;
  std::string header_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  uint64_t whole_ = 0;  // The bytes of the header and the whole frames.
  size_t frames_ = 0;   // The whole frames.
  std::vector<uint8_t> chroma_;
  FixedText said_;  // What Abandon says.
};

}  // namespace host
