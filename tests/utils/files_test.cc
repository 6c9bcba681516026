// Chunked files and INI files.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "morza/utils/file_chunk.h"
#include "morza/utils/ini_config_parser.h"
#include "tests/support/fixtures.h"

namespace {

using bv::ini_config_parser::IniConfigParser;
using bv::ini_config_parser::Section;

constexpr auto kTruncate = FileChunkWriter::OPEN_MODE_TRUNCATE;
constexpr char kMissing[] = "/missing/file";

// On Linux, opening /dev/fd/N opens what descriptor N refers to, so code that takes a path can be
// handed a file in memory or a pipe that has no name of its own. Descriptor 5 becomes "/dev/fd/5".
std::string PathOf(int fd) { return "/dev/fd/" + std::to_string(fd); }

// A file in memory.
class File {
 public:
  // The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
  // the text is in the file before the constructor returns.
  explicit File(std::string_view text) { std::ofstream(path_) << text; }

  int fd() const { return memory_.fd(); }
  const char* path() const { return path_.c_str(); }
  std::string Text() const {
    std::ifstream file(path_);
    return {std::istreambuf_iterator<char>(file), {}};
  }

 private:
  // Must stay above path_: members are initialised in order of declaration, and path_ is built
  // from this buffer's descriptor.
  test::Buffer memory_{0};
  std::string path_ = PathOf(fd());
};

// Of the 12 bytes, 2 at the top and 1 at the bottom are left out, and the 9 between them make
// three chunks of 3. A length of 5 still copies one chunk, "ghi", and a length of 2 then
// overwrites just the first two bytes with "ab", which leaves "abi..".
TEST(FileChunkReader, ReadsTheChunksOfTheMiddle) {
  const File file("<<abcdefghi>");
  FileChunkReader reader(file.path(), 3, 2, 1);
  ASSERT_EQ(reader.status(), BV_OK);
  EXPECT_EQ(reader.num_chunks(), 3u);
  char text[] = ".....";
  EXPECT_EQ(reader.read_chunk(2, text, 5), BV_OK);
  EXPECT_EQ(reader.read_chunk(0, text, 2), BV_OK);
  EXPECT_STREQ(text, "abi..");
  EXPECT_REFUSED(reader.read_chunk(3, text, 5), BV_FAILED, "invalid chunk 3 in file");

  // 7 + 5 covers the whole file, so the middle is empty, which counts as success with no chunks.
  const FileChunkReader empty(file.path(), 3, 7, 5);
  EXPECT_TRUE(empty.status() == BV_OK && empty.num_chunks() == 0);
}

// Chunk 5 starts at 5 GiB, and an offset cut to 32 bits would wrap to 1 GiB and read zeros from
// the hole there. The file is sparse, so its 6 GiB take up little memory.
TEST(FileChunkReader, ReachesBeyondFourGibibytes) {
  const File file("");
  ASSERT_EQ(pwrite(file.fd(), "far", 3, int64_t{5} << 30), 3);
  ASSERT_EQ(ftruncate(file.fd(), int64_t{6} << 30), 0);
  FileChunkReader reader(file.path(), 1 << 30, 0, 0);
  EXPECT_EQ(reader.num_chunks(), 6u);
  char text[4] = {};
  EXPECT_EQ(reader.read_chunk(5, text, 3), BV_OK);
  EXPECT_STREQ(text, "far");
  // The file shrinks under an open reader. Chunk 4 starts at 4 GiB, where one byte is left, so a
  // read of 3 comes back short and has to be reported.
  ASSERT_EQ(ftruncate(file.fd(), (int64_t{4} << 30) + 1), 0);
  EXPECT_REFUSED(reader.read_chunk(4, text, 3), BV_FAILED, "expected to read: 3 bytes, read: 1");
}

TEST(FileChunkReader, HasNoChunksAfterAFailure) {
  const File file("0123456789");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Both ends stay open until the loop is over, so opening the read end through this path finds a
  // writer and does not wait for one.
  const std::string unseekable = PathOf(ends[0]);
  // The last three cases use a file of 10 bytes and chunks of 2. Offsets 6 + 5 exceed the size by
  // one, UINT32_MAX + 1 would wrap to 0 in 32 bits and seem to fit, and 1 + 2 leave 7 bytes, which
  // is no whole number of chunks.
  const struct {
    const char* path;
    uint32_t top, bottom;
    int status;
    const char* message;
  } cases[] = {
      {file.path(), 0, 0, BV_FAILED, "Failed to allocate storage for file path\n"},
      {kMissing, 0, 0, BV_FAILED, "Failed to open file /missing/file for reading\n"},
      {nullptr, 0, 0, BV_FAILED, "Failed to open file  for reading\n"},
      {unseekable.c_str(), 0, 0, BV_FAILED, ", since it is not a regular file\n"},
      // A directory's size may read as 2^63 - 1, which would leave an even middle.
      {"/", 1, 0, BV_FAILED, "Failed to open file / for reading, since it is not a regular file\n"},
      {"/dev/zero", 0, 0, BV_FAILED, "/dev/zero for reading, since it is not a regular file\n"},
      {file.path(), 6, 5, BV_FAILED, "bottom offset 5 may not be greater than the file size 10"},
      {file.path(), UINT32_MAX, 1, BV_FAILED, "The combined top offset 4294967295"},
      {file.path(), 1, 2, BV_FAILED, "must be a multiple of 2, but instead is: 7\n"},
  };
  standin::Fail(standin::Call::kAllocate);  // For the first case.
  for (const auto& c : cases) {
    test::LogCapture log;
    FileChunkReader reader(c.path, 2, c.top, c.bottom);
    EXPECT_TRUE(log.Printed(c.message));
    EXPECT_EQ(reader.status(), c.status);
    char text[2];
    EXPECT_EQ(reader.read_chunk(0, text, 2), BV_FAILED);
    EXPECT_FALSE(log.Printed("(null)"));
  }
  close(ends[0]);
  close(ends[1]);
}

// A chunk is exactly 2 bytes: "abc" loses its last byte, and "x" is refused without reaching the
// file. The second writer appends while the first is still open, so "f" lands after "de" only if
// chunks reach the file as they are written.
TEST(FileChunkWriter, TruncatesOrAppendsWholeChunks) {
  const File file("old");
  FileChunkWriter writer(file.path(), 2, kTruncate);
  ASSERT_EQ(writer.status(), BV_OK);
  EXPECT_EQ(writer.write_chunk("abc", 3), BV_OK);
  EXPECT_REFUSED(writer.write_chunk("x", 1), BV_FAILED, "chunk size 2, but got 1 instead\n.");
  EXPECT_EQ(writer.write_chunk("de", 2), BV_OK);
  EXPECT_EQ(FileChunkWriter(file.path(), 1, FileChunkWriter::OPEN_MODE_APPEND).write_chunk("f", 1),
            BV_OK);
  EXPECT_EQ(file.Text(), "abdef");
}

TEST(FileChunkWriter, ReportsWhatWasNotWritten) {
  // The mode is passed as a number so that 2, which names no open mode, can be tried as well.
  const auto write = [](const char* path, uint32_t mode, int status) {
    FileChunkWriter writer(path, 2, static_cast<FileChunkWriter::open_mode_t>(mode));
    EXPECT_EQ(writer.status(), status);
    return writer.write_chunk("ab", 2);
  };
  // /dev/full can be opened but fails writes for lack of space, so the status is good and the
  // error first shows in write_chunk.
  EXPECT_REFUSED(write("/dev/full", 0, BV_OK), BV_FAILED, "expected to write: 2 bytes, wrote: 0\n");
  EXPECT_REFUSED(write("/dev/null", 2, BV_FAILED), BV_FAILED, "Invalid open mode for file");
  EXPECT_REFUSED(write(kMissing, 1, BV_FAILED), BV_FAILED, "/missing/file for writing\n");
  standin::Fail(standin::Call::kAllocate);
  EXPECT_REFUSED(write("/dev/null", 0, BV_FAILED), BV_FAILED, "Failed to allocate storage");
}

// A chunk size of zero turns both classes into no-ops that succeed: the path is missing, the
// buffers are null and chunk 9 does not exist, yet nothing fails.
TEST(FileChunks, AChunkSizeOfZeroTouchesNoFile) {
  FileChunkReader reader(kMissing, 0, 1, 1);
  FileChunkWriter writer(kMissing, 0, kTruncate);
  for (int rc : {reader.status(), reader.read_chunk(9, nullptr, 9), writer.status(),
                 writer.write_chunk(nullptr, 9)}) {
    EXPECT_EQ(rc, BV_OK);
  }
}

// Opening a FIFO for reading waits for a writer, unless the open is told not to.
TEST(Files, AFifoWithoutAWriterIsRefusedAtOnce) {
  // mkdtemp replaces the six X characters in place, so the string has to be writable.
  std::string folder = testing::TempDir() + "fifo.XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  constexpr char kIrregular[] = ", since it is not a regular file\n";
  // EXPECT_EXIT runs its statement in a child process whose memory the parent does not see. The
  // log is therefore captured and checked inside the lambda, and the result comes back as the exit
  // code.
  EXPECT_EXIT(test::ExitPromptly([&] {
                test::LogCapture log;
                const FileChunkReader reader(fifo.c_str(), 2, 0, 0);
                return reader.status() == BV_FAILED &&
                       log.Printed("Failed to open file " + fifo + " for reading" + kIrregular);
              }),
              testing::ExitedWithCode(0), "");
  EXPECT_EXIT(test::ExitPromptly([&] {
                test::LogCapture log;
                return IniConfigParser().Parse(fifo) == BV_FAILED &&
                       log.Printed("Parse: Failed to read " + fifo + kIrregular);
              }),
              testing::ExitedWithCode(0), "");
  // The FIFO goes first, since rmdir removes only an empty directory.
  unlink(fifo.c_str());
  rmdir(folder.c_str());
}

TEST(IniConfigParser, ReadsSectionsAndReplacesThem) {
  // The first delimiter splits a line, so "y:2=3" gives y the value "2=3". A semicolon starts a
  // comment at the head of a line but not after a value. "[open k] = [v" does not end in a bracket
  // and so is a key with a value, and the last line counts without a newline.
  const File file(
      "# note\n[a]\r\n x = 1 \r\n\f\v\t\n  ; note\ny:2=3\nkey = value ; tail\nX=\n[open k] = [v\n"
      "[ b ]\n[A]\nx=last");
  IniConfigParser parser;
  ASSERT_EQ(parser.Parse(file.path()), BV_OK);
  Section section;
  EXPECT_EQ(parser.GetSection("a", section), BV_OK);
  EXPECT_EQ(
      section,
      (Section{{"x", "1"}, {"y", "2=3"}, {"key", "value ; tail"}, {"X", ""}, {"[open k]", "[v"}}));
  EXPECT_EQ(parser.GetSection("b", section), BV_OK);
  EXPECT_TRUE(section.empty());
  // Names are case-sensitive: "A" is no duplicate of "a", just as X and x are two keys above.
  EXPECT_EQ(parser.GetSection("A", section), BV_OK);

  // A missing file parses as an empty configuration, so the sections of the previous file are
  // gone. The failed lookup after it leaves the caller's section as it was.
  EXPECT_EQ(parser.Parse(kMissing), BV_OK);
  EXPECT_REFUSED(parser.GetSection("a", section), BV_FAILED, "GetSection: Cannot find section a\n");
  EXPECT_EQ(section, (Section{{"x", "last"}}));
  for (const char* irregular : {"/", "/dev/zero"}) {
    EXPECT_REFUSED(
        parser.Parse(irregular), BV_FAILED,
        "Parse: Failed to read " + std::string(irregular) + ", since it is not a regular file\n");
  }
}

TEST(IniConfigParser, StopsAtTheFirstFaultyLine) {
  const struct {
    std::string line, reason, fault;
  } cases[] = {
      {"[ ]", "IsNameValid: Empty name is not allowed\n", "Invalid section name"},
      {"[a]", "IsNameValid: Duplicate names are not allowed (a)\n", "Invalid section name"},
      {"=5", "IsNameValid: Empty name is not allowed\n", "Invalid key name"},
      {"x : 2", "IsNameValid: Duplicate names are not allowed (x)\n", "Invalid key name"},
      {"[", "", "Unable to find key-value delimiter"},
  };
  IniConfigParser parser;
  for (const auto& c : cases) {
    // Lines are counted from zero and blank ones count too, so the fault on the fourth line is
    // reported as 3. What precedes it is kept and "y=2" after it is not read. The parser is shared
    // by the rounds, so Parse has to forget the old "[a]" or it would be a duplicate.
    const File file("[a]\n\nx=1\n" + c.line + "\ny=2\n");
    test::LogCapture log;
    EXPECT_EQ(parser.Parse(file.path()), BV_FAILED);
    EXPECT_EQ(log.Take(), c.reason + "Parse: Error in " + file.path() + ":3 : " + c.fault + "\n");
    Section section;
    EXPECT_EQ(parser.GetSection("a", section), BV_OK);
    EXPECT_EQ(section, (Section{{"x", "1"}}));
  }
  EXPECT_REFUSED(parser.Parse(File("x=1").path()), BV_FAILED, ":0 : No section provided\n");
}

// '@' and '[' are the neighbours of 'A' and 'Z' in ASCII, which catches a range that is off by
// one. 0xC4 lies outside ASCII and is negative where char is signed.
TEST(IniConfigParser, ToLowerLeavesOtherBytesAlone) {
  EXPECT_EQ(bv::ini_config_parser::impl::ToLower("Az@[\xC4"), "az@[\xC4");
}

}  // namespace
