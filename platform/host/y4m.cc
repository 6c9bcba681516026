#include "platform/host/y4m.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/error.h"
#include "platform/host/number.h"

namespace host {
namespace {

constexpr std::string_view kStreamMagic = "YUV4MPEG2";
constexpr std::string_view kFrameMagic = "FRAME";
constexpr size_t kLongestLine = 4096;  // In bytes, without the newline.
constexpr size_t kBufferBytes = 128 * 1024;
// They differ only in where the chroma samples sit.
constexpr std::string_view kColorTags[] = {"C420", "C420jpeg", "C420mpeg2", "C420paldv"};

File Open(const std::string& path, const char* mode, std::FILE* standard,
          std::vector<char>& buffer) {
  if (path == "-") return {standard, std::fflush};  // It stays open for the rest of the process.
  File file(std::fopen(path.c_str(), mode), std::fclose);
  if (!file) FailWithErrno("cannot open ", path);
  // Padded frames travel row by row, which with the default buffer is a system call for each.
  buffer.resize(kBufferBytes);
  std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
  return file;
}

bool StartsWithWord(std::string_view line, std::string_view word) {
  return line.substr(0, line.find(' ')) == word;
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

}  // namespace

Y4mReader::Y4mReader(const std::string& path)
    : name_(path == "-" ? "standard input" : path), file_(Open(path, "rb", stdin, buffer_)) {
  std::string line;
  const LineEnd end = ReadLine(line);
  if (!StartsWithWord(line, kStreamMagic)) {
    Fail(name_, " is not Y4M video: it does not start with ", kStreamMagic);
  }
  if (end == LineEnd::kEndOfInput) Fail(name_, ": the header is cut off");
  if (end == LineEnd::kTooLong) Fail(name_, ": the header is longer than ", kLongestLine, " bytes");
  ParseHeader(std::string_view(line).substr(kStreamMagic.size()));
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

bool Y4mReader::ReadsFrom(const std::string& output_path) const {
  struct stat in, out;
  const int rc = output_path == "-" ? fstat(STDOUT_FILENO, &out) : stat(output_path.c_str(), &out);
  return rc == 0 && fstat(fileno(file_.get()), &in) == 0 && in.st_dev == out.st_dev &&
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

  ForLuma(frame, [&](uint8_t* samples, size_t count) { ReadSamples(samples, count); });
  chroma_.resize(header_.size.Area() / 2);
  ReadSamples(chroma_.data(), chroma_.size());
  frame.SetChroma(chroma_.data(), chroma_.data() + chroma_.size() / 2);
  return true;
}

// Reads the line without its newline. A line that is too long is left with its first
// kLongestLine bytes.
Y4mReader::LineEnd Y4mReader::ReadLine(std::string& line) {
  for (int c; (c = std::getc(file_.get())) != EOF;) {
    if (c == '\n') return LineEnd::kNewline;
    if (line.size() == kLongestLine) return LineEnd::kTooLong;
    line += static_cast<char>(c);
  }
  if (std::ferror(file_.get())) FailWithErrno("cannot read ", name_);
  return LineEnd::kEndOfInput;
}

void Y4mReader::ReadSamples(uint8_t* samples, size_t count) {
  if (std::fread(samples, 1, count, file_.get()) == count) return;
  if (std::ferror(file_.get())) FailWithErrno("cannot read ", name_);
  FailAsCutOff();
}

void Y4mReader::FailAsCutOff() const {
  Fail(name_, ": frame ", frames_, " is cut off; a frame of ", header_.size, " has ",
       header_.size.Area() * 3 / 2, " bytes");
}

Y4mWriter::Y4mWriter(const std::string& path, const Y4mHeader& header)
    : name_(path == "-" ? "standard output" : path),
      file_(Open(path, "wb", stdout, buffer_)),
      chroma_(header.size.Area() / 2) {
  std::ostringstream line;
  line << kStreamMagic << " W" << header.size.width << " H" << header.size.height << header.tags
       << '\n';
  WriteBytes(line.view().data(), line.view().size());
  Flush();
}

void Y4mWriter::Write(const Frame& frame) {
  const std::string line = std::string(kFrameMagic) + frame.tags + '\n';
  WriteBytes(line.data(), line.size());
  ForLuma(frame, [&](const uint8_t* samples, size_t count) { WriteBytes(samples, count); });
  frame.GetChroma(chroma_.data(), chroma_.data() + chroma_.size() / 2);
  WriteBytes(chroma_.data(), chroma_.size());
  Flush();
}

void Y4mWriter::WriteBytes(const void* bytes, size_t count) {
  if (std::fwrite(bytes, 1, count, file_.get()) != count) FailWithErrno("cannot write ", name_);
}

void Y4mWriter::Flush() {
  if (std::fflush(file_.get()) != 0) FailWithErrno("cannot write ", name_);
}

}  // namespace host
