#include "platform/host/y4m.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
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
// Room for what Abandon says beside the output's name. The longest is "ends in part of frame N,
// which could not be cut off: " and the system's reason.
constexpr size_t kSaidBytes = 256;
// How much of the output's name its temporary file's name keeps, so that it stays within the limit
// of a name in a folder.
constexpr size_t kTemporaryNameBytes = 200;
// Names of temporary files that are tried before the host gives up, after those that are taken.
constexpr unsigned kTemporaryNames = 100;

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

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(owned_, other.owned_);
  return *this;
}

Descriptor::~Descriptor() {
  if (owned_) close(fd_);
}

Y4mReader::Y4mReader(const std::string& path)
    : name_(path == "-" ? "standard input" : Escaped(path)), buffer_(kBufferBytes) {
  if (path == "-") {
    fd_ = Descriptor(STDIN_FILENO, false);
    return;
  }
  // Opening a FIFO would otherwise wait for its writer, and no stop could end that wait.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
               "its tags copied; to deinterlace it, filter it before the pipe, e.g. in the "
               "checkout ffmpeg -i IN -vf yadif -pix_fmt yuv420p -f yuv4mpegpipe - | "
               "build/release/bin/morza-host - OUT.y4m\n",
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

Y4mWriter::Temporary::~Temporary() { Remove(); }

void Y4mWriter::Temporary::Remove() {
  if (!path.empty()) unlink(path.c_str());
  path.clear();
}

Y4mWriter::Y4mWriter(const std::string& path)
    : path_(path),
      name_(path == "-" ? "standard output" : Escaped(path)),
      buffer_(kBufferBytes),
      said_(name_.size() + kSaidBytes) {
  if (path == "-") {
    fd_ = Descriptor(STDOUT_FILENO, false);
    return;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    existed_ = false;
    MakeTemporary(path, nullptr);
    return;
  }
  if (fd < 0 && errno == ENXIO) return;  // A FIFO that nothing reads yet.
  if (fd < 0) FailWithErrno("cannot write ", name_);
  fd_ = Descriptor(fd, true);
  struct stat status;
  if (fstat(fd, &status) != 0) FailWithErrno("cannot write ", name_);
  if (!S_ISREG(status.st_mode)) return;
  // Beside the file itself, and not beside a link to it, which stays a link.
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                         &std::free);
  MakeTemporary(real ? real.get() : path, &status);
}

// Made now, since only that shows whether it can be made.
void Y4mWriter::MakeTemporary(const std::string& beside, const struct stat* existing) {
  target_ = beside;
  const size_t folder_end = beside.rfind('/') + 1;  // 0 without a folder.
  const std::string stem =
      Concat(beside.substr(0, folder_end), '.', beside.substr(folder_end, kTemporaryNameBytes),
             ".morza-host-", getpid(), '-');
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = Concat(stem, attempt);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = Descriptor(fd, true);
      temporary_.path = std::move(name);
      break;
    }
    // An existing file in a folder that the host may not write is written in place, as before a
    // temporary file: it is then emptied when the first frame is written.
    const bool folder_refused = errno == EACCES || errno == EPERM || errno == EROFS;
    if (existing && folder_refused) return;
    if (errno != EEXIST || attempt == kTemporaryNames) FailWithErrno("cannot make ", name_);
  }
  // It takes the place of the existing file, with that file's owner and permissions where the
  // host may give them.
  if (existing) {
    [[maybe_unused]] const int owned = fchown(fd_.get(), existing->st_uid, existing->st_gid);
    [[maybe_unused]] const int permitted = fchmod(fd_.get(), existing->st_mode & 07777);
  }
}

void Y4mWriter::Begin(const Y4mHeader& header) {
  header_ =
      Concat(kStreamMagic, " W", header.size.width, " H", header.size.height, header.tags, '\n');
  chroma_.resize(header.size.Area() / 2);
}

// Everything that the first frame needs is allocated by now.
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
  } else if (S_ISREG(type_) && temporary_.path.empty() && ftruncate(fd_.get(), 0) != 0) {
    FailWithErrno("cannot write ", name_);
  }
  Put(header_.data(), header_.size());
  Flush();
  whole_ = sent_;
}

// The path takes the temporary file, which holds the header and any whole frames.
void Y4mWriter::Show() {
  if (temporary_.path.empty()) return;
  if (rename(temporary_.path.c_str(), target_.c_str()) != 0) {
    FailWithErrno(existed_ ? "cannot replace " : "cannot make ", name_);
  }
  temporary_.path.clear();
}

void Y4mWriter::Write(const Frame& frame) {
  const std::string line = std::string(kFrameMagic) + frame.tags + '\n';
  if (!started_) Start();
  Put(line.data(), line.size());
  ForLuma(frame, [&](const uint8_t* samples, size_t count) { Put(samples, count); });
  frame.GetChroma(chroma_.data(), chroma_.data() + chroma_.size() / 2);
  Put(chroma_.data(), chroma_.size());
  Flush();
  Show();
  whole_ = sent_;
  ++frames_;
}

void Y4mWriter::Finish() {
  if (!started_) Start();
  Show();
}

const char* Y4mWriter::Abandon() {
  said_.Clear();
  said_ << name_;
  if (!begun()) {
    temporary_.Remove();
    said_ << (existed_ ? " is left as it was" : " was not made");
  } else if (sent_ == whole_) {
    said_ << (S_ISREG(type_) ? " holds " : " got ");
    SayWholeFrames();
  } else if (S_ISREG(type_)) {
    if (ftruncate(fd_.get(), start_ + static_cast<off_t>(whole_)) == 0) {
      said_ << " is cut back to ";
      SayWholeFrames();
    } else {
      const int error = errno;
      said_ << " ends in part of ";
      SayNext();
      said_ << ", which could not be cut off: " << std::strerror(error);
    }
  } else {
    said_ << " got ";
    SayWholeFrames();
    said_ << " and then part of ";
    SayNext();
    said_ << ", since "
          << (S_ISFIFO(type_)   ? "a pipe"
              : S_ISSOCK(type_) ? "a socket"
                                : "a device")
          << " cannot be cut back";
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
  // A pipe takes this much whenever it is ready, so a stop can end the wait for its reader.
  const bool pipe = S_ISFIFO(type_) || S_ISSOCK(type_);
  while (count > 0) {
    if (!S_ISREG(type_)) WaitFor(fd_.get(), Wait::kOutput);
    const ssize_t sent = write(fd_.get(), bytes, pipe ? std::min<size_t>(count, PIPE_BUF) : count);
    if (sent < 0) {
      const int error = errno;
      if (error == EINTR || error == EAGAIN) continue;
      if (whole_ == 0) Fail("cannot write the header to ", name_, ": ", std::strerror(error));
      Fail("cannot write frame ", frames_ + 1, " to ", name_, ": ", std::strerror(error));
    }
    sent_ += sent;
    bytes += sent;
    count -= sent;
  }
}

}  // namespace host
