// Streams of 8-bit 4:2:0 frames in the YUV4MPEG2 format. The path "-" is standard input or output.
// Every wait for input or output ends when the run is stopped (stop.h), with Stopped.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/host/frame.h"
#include "platform/host/text.h"

namespace host {

struct Y4mHeader {
  Size size;
  std::string tags;  // All but the size, each after a space.
};

// An open file descriptor, closed with its owner unless it is a standard stream's.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool owned_ = false;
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

class Y4mWriter {
 public:
  // Opens the output and writes nothing yet, so that a path that cannot be written is refused at
  // once. A regular file that the path names, or that it is to make, is written under a temporary
  // name beside it, which the path takes with the first whole frame (or with the header of a clip
  // without frames): until then an existing file stays as it was, and no new one is seen. An
  // existing file whose folder the host may not write is written in place, from the first frame.
  explicit Y4mWriter(const std::string& path);
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  // Sets the header, which is written with the first frame, or by Finish.
  void Begin(const Y4mHeader& header);

  // The frame has left the process on return, so a failure is never found late.
  void Write(const Frame& frame);

  // Writes the header of a clip without frames.
  void Finish();

  // Whether the output may have changed.
  bool begun() const { return started_ && temporary_.path.empty(); }

  // For a run that ends early: cuts a file back to its last whole frame, or removes the temporary
  // file, and says what the output holds, as words that can follow a message. The words lie in
  // room that the writer set aside when it was made, so that they are said when no memory is left,
  // and stay until the next call.
  const char* Abandon();

 private:
  // A file that is removed with its owner, while it has a path.
  struct Temporary {
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary();
    void Remove();

    std::string path;
  };

  void MakeTemporary(const std::string& beside, const struct stat* existing);
  void Start();
  void Show();
  void Put(const void* bytes, size_t count);
  void Flush();
  void Send(const uint8_t* bytes, size_t count);
  void SayNext();
  void SayWholeFrames();

  std::string path_, name_;
  std::string target_;   // Where the temporary file goes: the path, through any symbolic links.
  Descriptor fd_;        // Not yet open while the output is a FIFO without a reader.
  bool existed_ = true;  // Whether the path named a file before.
  mode_t type_ = 0;      // Of the output, once started.
  off_t start_ = 0;      // Where the output begins in a file.
  std::string header_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  bool started_ = false;
  uint64_t sent_ = 0;   // The bytes written.
  uint64_t whole_ = 0;  // Those of the header and the whole frames.
  size_t frames_ = 0;   // The whole frames.
  std::vector<uint8_t> chroma_;
  FixedText said_;       // What Abandon says.
  Temporary temporary_;  // The file written until the path takes it. Made last, gone first.
};

}  // namespace host
