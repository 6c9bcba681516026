// Streams of 8-bit 4:2:0 frames in the YUV4MPEG2 format. The path "-" is standard input or output.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/frame.h"

namespace host {

struct Y4mHeader {
  Size size;
  std::string tags;  // All but the size, each after a space.
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

class Y4mReader {
 public:
  // Reads and checks the header.
  explicit Y4mReader(const std::string& path);

  const Y4mHeader& header() const { return header_; }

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
  [[noreturn]] void FailAsCutOff() const;

  std::string name_;
  std::vector<char> buffer_;  // The file's, so it comes first.
  File file_;
  Y4mHeader header_ = {};
  std::vector<uint8_t> chroma_;
  size_t frames_ = 0;
};

class Y4mWriter {
 public:
  // Writes the header.
  Y4mWriter(const std::string& path, const Y4mHeader& header);

  // The frame has left the process on return, so a failure is never found late.
  void Write(const Frame& frame);

 private:
  void WriteBytes(const void* bytes, size_t count);
  void Flush();

  std::string name_;
  std::vector<char> buffer_;  // The file's, so it comes first.
  File file_;
  std::vector<uint8_t> chroma_;
};

}  // namespace host
