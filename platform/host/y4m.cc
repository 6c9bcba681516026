#include "platform/host/y4m.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/host/descriptor.h"
#include "platform/host/error.h"
#include "platform/host/number.h"
#include "platform/host/options.h"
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
// Room for what Abandon says beside the output's name. The longest is "ends in part of frame N,
// which could not be cut off: " and the system's reason.
constexpr size_t kSaidBytes = 256;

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

// Refuses a line of the container that holds a control character: what it says is copied into the
// output, and may be shown on a terminal.
void RefuseControls(const std::string& file, std::string_view line, std::string_view what) {
  const std::optional<std::string_view> control = FindControl(line);
  if (!control) return;
  Fail(file, ": ", what, " holds a control character, ", *control, ", at byte ",
       control->data() - line.data() + 1, "; a Y4M header is printable text");
}

}  // namespace

Y4mReader::Y4mReader(const std::string& path)
    : name_(path == "-" ? "standard input" : Escaped(path)), buffer_(kBufferBytes) {
  if (path == "-") {
    fd_ = Descriptor(STDIN_FILENO, false);
    return;
  }
  // Its placeholder would give no input at all.
  if (const std::optional<int> stream = NamedStandardStream(path); stream && WasClosed(*stream)) {
    Fail("cannot open ", name_, ": it names ", StandardStreamName(*stream), ", which is closed");
  }
  // Opening a FIFO would otherwise wait for its writer, and no stop could end that wait.
  const int fd = AboveStandardStreams(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd < 0) FailWithErrno("cannot open ", name_);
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
  RefuseControls(name_, line, "the header");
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
               "its tags copied; to deinterlace it, filter it before the pipe, e.g. %s\n",
               where.c_str(), static_cast<int>(tag->size()), tag->data(),
               Escaped(DeinterlacingPipe()).c_str());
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
  RefuseControls(name_, line, Concat("the ", kFrameMagic, " line of frame ", frames_));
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
    : output_(path), buffer_(kBufferBytes), said_(output_.name().size() + kSaidBytes) {}

void Y4mWriter::Begin(const Y4mHeader& header) {
  header_ =
      Concat(kStreamMagic, " W", header.size.width, " H", header.size.height, header.tags, '\n');
  chroma_.resize(header.size.Area() / 2);
}

// Everything that the first frame needs is allocated by now. The header goes out on its own, so
// that an existing file stays as it was when it cannot be written.
void Y4mWriter::Start() {
  output_.Start();
  Put(header_.data(), header_.size());
  Flush();
  whole_ = output_.sent();
}

void Y4mWriter::Write(const Frame& frame) {
  const std::string line = std::string(kFrameMagic) + frame.tags + '\n';
  if (!output_.started()) Start();
  Put(line.data(), line.size());
  ForLuma(frame, [&](const uint8_t* samples, size_t count) { Put(samples, count); });
  frame.GetChroma(chroma_.data(), chroma_.data() + chroma_.size() / 2);
  Put(chroma_.data(), chroma_.size());
  Flush();
  whole_ = output_.sent();
  ++frames_;
  output_.Keep(whole_);
}

void Y4mWriter::Finish() {
  if (!output_.started()) Start();
  output_.Keep(whole_);
}

const char* Y4mWriter::Abandon() {
  using Left = Output::Left;
  const Output::Ending ending = output_.Abandon(whole_);
  said_.Clear();
  said_ << output_.name();
  switch (ending.left) {
    case Left::kAsItWas:
      said_ << " is left as it was";
      break;
    case Left::kNotMade:
      said_ << " was not made";
      break;
    case Left::kWhole:
      said_ << (output_.regular() ? " holds " : " got ");
      SayWholeFrames();
      break;
    case Left::kCutBack:
      said_ << " is cut back to ";
      SayWholeFrames();
      break;
    case Left::kNotCutBack:
      said_ << " ends in part of ";
      SayNext();
      said_ << ", which could not be cut off: " << std::strerror(ending.error);
      break;
    case Left::kCannotCut:
      said_ << " got ";
      SayWholeFrames();
      said_ << " and then part of ";
      SayNext();
      said_ << ", since " << output_.Kind() << " cannot be cut back";
      break;
  }
  return said_.c_str();
}

// The words "N whole frames", or what else stands for that number.
void Y4mWriter::SayWholeFrames() {
  if (whole_ == 0) {
    said_ << "nothing";
  } else if (frames_ == 0) {
    said_ << "its header alone";
  } else {
    said_ << frames_ << (frames_ == 1 ? " whole frame" : " whole frames");
  }
}

// What was being written.
void Y4mWriter::SayNext() {
  if (whole_ == 0) {
    said_ << "the header";
  } else {
    said_ << "frame " << frames_ + 1;
  }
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
  const int error = output_.Send(bytes, count);
  if (error == 0) return;
  if (whole_ == 0) Fail("cannot write the header to ", output_.name(), ": ", std::strerror(error));
  Fail("cannot write frame ", frames_ + 1, " to ", output_.name(), ": ", std::strerror(error));
}

}  // namespace host
