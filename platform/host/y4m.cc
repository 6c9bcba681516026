#include "platform/host/y4m.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/host/error.h"
#include "platform/host/number.h"
#include "platform/host/stop.h"

namespace host {
namespace {

constexpr std::string_view kStreamMagic = "YUV4MPEG2";
constexpr std::string_view kFrameMagic = "FRAME";
constexpr size_t kLongestLine = 4096;  // In bytes, without the newline.
// Padded frames travel row by row, which without a buffer is a system call for each.
constexpr size_t kBufferBytes = 128 * 1024;
// They differ only in where the chroma samples sit.
constexpr std::string_view kColorTags[] = {"C420", "C420jpeg", "C420mpeg2", "C420paldv"};
// The second letter of an interlacing tag that says the fields are not one picture: top or bottom
// first in the header or a frame, upper case for a frame that repeats a field, or mixed (header).
constexpr std::string_view kInterlacedFields = "tbTBm";
// How often a FIFO is tried again while nothing reads it.
constexpr int kReaderPollMilliseconds = 50;

bool StartsWithWord(std::string_view line, std::string_view word) {
  return line.substr(0, line.find(' ')) == word;
}

// The first of the tags that says its fields are interlaced, or none.
std::optional<std::string_view> InterlacedTag(std::string_view tags) {
  while (!tags.empty()) {
    const size_t end = std::min(tags.find(' ', 1), tags.size());
    const std::string_view tag = tags.substr(1, end - 1);
    tags.remove_prefix(end);
    if (tag.size() >= 2 && tag[0] == 'I' && kInterlacedFields.find(tag[1]) != tag.npos) {
      return tag.substr(0, 2);  // No more, since the rest is the input's and unchecked.
    }
  }
  return std::nullopt;
}

// Calls `transfer(bytes, count)` for the luma: once if it has no padding, or else for each row.
template <class Transfer>
void ForLuma(const Frame& frame, Transfer transfer) {
  const Size size = frame.size();
  if (frame.stride() == size.width) return transfer(frame.luma(), size.Area());
  for (size_t y = 0; y < size.height; ++y) transfer(frame.luma() + y * frame.stride(), size.width);
}

uint32_t ParseSide(const std::string& file, const char* side,
                   std::optional<std::string_view> text) {
  if (!text) Fail(file, ": the header gives no ", side);
  const std::optional<uint16_t> value = ParseNumber<uint16_t>(*text);
  if (!value || *value == 0 || *value % 2 != 0) {
    Fail(file, ": the ", side, " must be an even number from 2 to 65534, not '", *text, "'");
  }
  return *value;
}

// The words "N whole frames", or what else stands for that number.
std::string WholeFrames(uint64_t bytes, size_t frames) {
  if (bytes == 0) return "nothing";
  if (frames == 0) return "its header alone";
  return Concat(frames, frames == 1 ? " whole frame" : " whole frames");
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(owned_, other.owned_);
  return *this;
}

Descriptor::~Descriptor() {
  if (owned_) close(fd_);
}

Y4mReader::Y4mReader(const std::string& path)
    : name_(path == "-" ? "standard input" : path), buffer_(kBufferBytes) {
  if (path == "-") {
    fd_ = Descriptor(STDIN_FILENO, false);
    return;
  }
  // Opening a FIFO would otherwise wait for its writer, and no stop could end that wait.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) FailWithErrno("cannot open ", path);
  fd_ = Descriptor(fd, true);
}

const Y4mHeader& Y4mReader::ReadHeader() {
  std::string line;
  const LineEnd end = ReadLine(line);
  if (!StartsWithWord(line, kStreamMagic)) {
    Fail(name_, " is not Y4M video: it does not start with ", kStreamMagic);
  }
  if (end == LineEnd::kEndOfInput) Fail(name_, ": the header is cut off");
  if (end == LineEnd::kTooLong) Fail(name_, ": the header is longer than ", kLongestLine, " bytes");
  ParseHeader(std::string_view(line).substr(kStreamMagic.size()));
  TellIfInterlaced(header_.tags, 0);
  return header_;
}

void Y4mReader::ParseHeader(std::string_view line) {
  std::optional<std::string_view> width, height;
  // Two of them would leave it unclear which one the frames have.
  const auto take = [&](std::optional<std::string_view>& side, const char* name,
                        std::string_view text) {
    if (side) Fail(name_, ": the header gives more than one ", name);
    side = text;
  };
  while (!line.empty()) {
    const std::string_view tag = line.substr(1, line.find(' ', 1) - 1);
    line.remove_prefix(1 + tag.size());
    if (tag.starts_with('C') && std::ranges::count(kColorTags, tag) == 0) {
      Fail(name_, ": the pixel format is ", tag, ", and only 8-bit 4:2:0 (C420) is supported");
    }
    if (tag.starts_with('W')) {
      take(width, "width", tag.substr(1));
    } else if (tag.starts_with('H')) {
      take(height, "height", tag.substr(1));
    } else if (!tag.empty()) {
      header_.tags.append(" ").append(tag);
    }
  }
  header_.size = {ParseSide(name_, "width", width), ParseSide(name_, "height", height)};
}

// Once a run, since every frame of an interlaced clip would say the same.
void Y4mReader::TellIfInterlaced(std::string_view tags, size_t frame) {
  if (told_interlaced_) return;
  const std::optional<std::string_view> tag = InterlacedTag(tags);
  if (!tag) return;
  told_interlaced_ = true;
  const std::string where = frame ? Concat(name_, ": frame ", frame) : name_;
  std::fprintf(stderr,
               "morza-host: %s is interlaced (%.*s): it is upscaled as progressive frames, with "
               "its tags copied; to deinterlace it, filter it before the pipe, e.g. ffmpeg -i IN "
               "-vf yadif -pix_fmt yuv420p -f yuv4mpegpipe - | morza-host - OUT.y4m\n",
               where.c_str(), static_cast<int>(tag->size()), tag->data());
}

bool Y4mReader::ReadsFrom(const std::string& output_path) const {
  struct stat in, out;
  const int rc = output_path == "-" ? fstat(STDOUT_FILENO, &out) : stat(output_path.c_str(), &out);
  return rc == 0 && fstat(fd_.get(), &in) == 0 && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino && !S_ISCHR(in.st_mode) && !S_ISSOCK(in.st_mode);
}

bool Y4mReader::Read(Frame& frame) {
  std::string line;
  const LineEnd end = ReadLine(line);
  if (end == LineEnd::kEndOfInput && line.empty()) return false;
  ++frames_;
  if (end == LineEnd::kEndOfInput) FailAsCutOff();
  if (!StartsWithWord(line, kFrameMagic)) {
    Fail(name_, ": frame ", frames_, " does not start with a ", kFrameMagic, " line");
  }
  if (end == LineEnd::kTooLong) {
    Fail(name_, ": frame ", frames_, " has a ", kFrameMagic, " line longer than ", kLongestLine,
         " bytes");
  }
  frame.tags = line.substr(kFrameMagic.size());
  TellIfInterlaced(frame.tags, frames_);

  ForLuma(frame, [&](uint8_t* samples, size_t count) { ReadSamples(samples, count); });
  chroma_.resize(header_.size.Area() / 2);
  ReadSamples(chroma_.data(), chroma_.size());
  frame.SetChroma(chroma_.data(), chroma_.data() + chroma_.size() / 2);
  return true;
}

// Reads the line without its newline. A line that is too long is left with its first
// kLongestLine bytes.
Y4mReader::LineEnd Y4mReader::ReadLine(std::string& line) {
  while (next_ < end_ || Fill()) {
    const char c = static_cast<char>(buffer_[next_++]);
    if (c == '\n') return LineEnd::kNewline;
    if (line.size() == kLongestLine) return LineEnd::kTooLong;
    line += c;
  }
  return LineEnd::kEndOfInput;
}

void Y4mReader::ReadSamples(uint8_t* samples, size_t count) {
  if (Take(samples, count) != count) FailAsCutOff();
}

// Returns how many it took, fewer only at the end of the input.
size_t Y4mReader::Take(uint8_t* bytes, size_t count) {
  size_t taken = 0;
  while (taken < count && (next_ < end_ || Fill())) {
    const size_t part = std::min(count - taken, end_ - next_);
    std::copy_n(buffer_.data() + next_, part, bytes + taken);
    next_ += part;
    taken += part;
  }
  return taken;
}

// Refills the buffer, and returns false at the end of the input.
bool Y4mReader::Fill() {
  next_ = end_ = 0;
  for (;;) {
    WaitFor(fd_.get(), Wait::kInput);
    const ssize_t got = read(fd_.get(), buffer_.data(), buffer_.size());
    if (got >= 0) {
      end_ = got;
      return got > 0;
    }
    if (errno != EINTR && errno != EAGAIN) FailWithErrno("cannot read ", name_);
  }
}

void Y4mReader::FailAsCutOff() const {
  Fail(name_, ": frame ", frames_, " is cut off; a frame of ", header_.size, " has ",
       header_.size.Area() * 3 / 2, " bytes");
}

Y4mWriter::Y4mWriter(const std::string& path)
    : path_(path), name_(path == "-" ? "standard output" : path) {
  if (path == "-") {
    fd_ = Descriptor(STDOUT_FILENO, false);
  } else if (const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
    fd_ = Descriptor(fd, true);
  } else if (errno == ENOENT) {
    // Made now, since only that shows whether it can be made, and removed again if no frame comes.
    const int made = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0) FailWithErrno("cannot make ", name_);
    fd_ = Descriptor(made, true);
    made_ = true;
  } else if (errno != ENXIO) {  // That is a FIFO that nothing reads yet.
    FailWithErrno("cannot write ", name_);
  }
  buffer_.resize(kBufferBytes);
}

Y4mWriter::~Y4mWriter() {
  if (made_ && !started_) unlink(path_.c_str());
}

Y4mWriter::Y4mWriter(const std::string& path, const Y4mHeader& header) : Y4mWriter(path) {
  Begin(header);
  Start();
}

void Y4mWriter::Begin(const Y4mHeader& header) {
  header_ =
      Concat(kStreamMagic, " W", header.size.width, " H", header.size.height, header.tags, '\n');
  chroma_.resize(header.size.Area() / 2);
}

// Everything that the first frame needs is allocated by now, so that an existing file stays as it
// was unless a write fails.
void Y4mWriter::Start() {
  // A FIFO that nothing read yet. Waiting for its reader in open could not be stopped.
  while (!fd_.valid()) {
    const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      fd_ = Descriptor(fd, true);
    } else if (errno == ENXIO) {
      Pause(kReaderPollMilliseconds);
    } else {
      FailWithErrno("cannot write ", name_);
    }
  }
  struct stat status;
  if (fstat(fd_.get(), &status) != 0) FailWithErrno("cannot write ", name_);
  type_ = status.st_mode;
  started_ = true;
  if (S_ISREG(type_) && path_ == "-") {
    // The output follows what the shell's file holds already.
    const bool appends = (fcntl(fd_.get(), F_GETFL) & O_APPEND) != 0;
    start_ = appends ? status.st_size : lseek(fd_.get(), 0, SEEK_CUR);
  } else if (S_ISREG(type_) && ftruncate(fd_.get(), 0) != 0) {
    FailWithErrno("cannot write ", name_);
  }
  Put(header_.data(), header_.size());
  Flush();
  whole_ = sent_;
}

void Y4mWriter::Write(const Frame& frame) {
  const std::string line = std::string(kFrameMagic) + frame.tags + '\n';
  if (!started_) Start();
  Put(line.data(), line.size());
  ForLuma(frame, [&](const uint8_t* samples, size_t count) { Put(samples, count); });
  frame.GetChroma(chroma_.data(), chroma_.data() + chroma_.size() / 2);
  Put(chroma_.data(), chroma_.size());
  Flush();
  whole_ = sent_;
  ++frames_;
}

void Y4mWriter::Finish() {
  if (!started_) Start();
}

std::string Y4mWriter::Abandon() {
  if (!started_) return Concat(name_, made_ ? " was not made" : " is left as it was");
  if (sent_ == whole_) {
    return Concat(name_, S_ISREG(type_) ? " holds " : " got ", WholeFrames(whole_, frames_));
  }
  if (S_ISREG(type_)) {
    if (ftruncate(fd_.get(), start_ + static_cast<off_t>(whole_)) == 0) {
      return Concat(name_, " is cut back to ", WholeFrames(whole_, frames_));
    }
    const int error = errno;
    return Concat(name_, " ends in part of ", Next(),
                  ", which could not be cut off: ", std::strerror(error));
  }
  const char* kind = S_ISFIFO(type_) ? "a pipe" : S_ISSOCK(type_) ? "a socket" : "a device";
  return Concat(name_, " got ", WholeFrames(whole_, frames_), " and then part of ", Next(),
                ", since ", kind, " cannot be cut back");
}

std::string Y4mWriter::Next() const {
  return whole_ == 0 ? "the header" : Concat("frame ", frames_ + 1);
}

void Y4mWriter::Put(const void* bytes, size_t count) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  if (used_ + count > buffer_.size()) {
    Flush();
    // A whole plane goes out as it lies, without a copy.
    if (count >= buffer_.size()) return Send(from, count);
  }
  std::copy_n(from, count, buffer_.data() + used_);
  used_ += count;
}

void Y4mWriter::Flush() {
  Send(buffer_.data(), used_);
  used_ = 0;
}

void Y4mWriter::Send(const uint8_t* bytes, size_t count) {
  // A pipe takes this much whenever it is ready, so a stop can end the wait for its reader.
  const bool pipe = S_ISFIFO(type_) || S_ISSOCK(type_);
  while (count > 0) {
    if (!S_ISREG(type_)) WaitFor(fd_.get(), Wait::kOutput);
    const ssize_t sent = write(fd_.get(), bytes, pipe ? std::min<size_t>(count, PIPE_BUF) : count);
    if (sent < 0) {
      const int error = errno;
      if (error == EINTR || error == EAGAIN) continue;
      Fail("cannot write ", Next(), " to ", name_, ": ", std::strerror(error));
    }
    sent_ += sent;
    bytes += sent;
    count -= sent;
  }
}

}  // namespace host
