/*
 * Reads and writes files in chunks of one size over stdio streams. A reader measures its file
 * once, at construction, and later finds each chunk by seeking, so chunks can be read in any
 * order; a writer only goes on from where its stream stands. Both begin with a failed status that
 * each early return leaves in place, and both keep a copy of the path for their messages. A
 * reader's calls share one stream position, so a seek and its read must not be interleaved with
 * another call.
 */
#include "morza/utils/file_chunk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "morza/runtime/log.h"

namespace {

// Positions are computed as int64_t and handed to fseeko, so a narrower off_t would cut them off
// in large files.
static_assert(sizeof(off_t) == sizeof(int64_t));

// No file has the empty name, so a missing one fails to open like any other.
const char* NameOrEmpty(const char* path) { return path ? path : ""; }

// A null path yields a copy of the empty name, so a null result means only that memory ran out.
bv::HeapPtr<char> CopyPath(const char* path) {
  const char* name = NameOrEmpty(path);
  const size_t size = std::strlen(name) + 1;
  bv::HeapPtr<char> copy(bv::HeapArray<char>(size));
  BV_REQUIRE(copy, nullptr, "Failed to allocate storage for file path\n");
  std::memcpy(copy.get(), name, size);
  return copy;
}

int Seek(std::FILE* file, const char* path, int64_t offset, int origin) {
  const int rc = fseeko(file, offset, origin);
  BV_REQUIRE(rc == 0, rc, "fseek failed for file %s, status: %d\n", path, rc);
  return BV_OK;
}

// `chunk_size` must not be 0, since it divides here. `num_chunks` is written last, so a failure
// leaves the caller's value alone.
int CountChunks(std::FILE* file, const char* path, uint32_t chunk_size, uint32_t top_offset,
                uint32_t bottom_offset, uint32_t& num_chunks) {
  if (int rc = Seek(file, path, 0, SEEK_END)) return rc;
  const int64_t size = ftello(file);
  BV_REQUIRE(size >= 0, BV_FAILED, "ftell failed for file %s\n", path);
  if (int rc = Seek(file, path, 0, SEEK_SET)) return rc;

  // Signed 64-bit arithmetic lets oversized offsets show up as a negative number instead of
  // wrapping: 10 bytes with offsets 8 and 4 give -2. With 1040 bytes, a top offset of 16 and
  // chunks of 256, the middle is 1024 and holds 4 chunks.
  const int64_t middle = size - top_offset - bottom_offset;
  BV_REQUIRE(middle >= 0, BV_FAILED,
             "The combined top offset %zu and bottom offset %zu may not be greater than the file "
             "size %lld for file %s.\n",
             top_offset, bottom_offset, size, path);
  BV_REQUIRE(middle % chunk_size == 0, BV_FAILED,
             "Size of middle region in file %s must be a multiple of %zu, but instead is: %zu\n",
             path, chunk_size, middle);
  // The limit applies before the narrowing, which would turn 2^32 chunks into 0.
  num_chunks = std::min<int64_t>(middle / chunk_size, UINT32_MAX);
  return BV_OK;
}

bv::FilePtr OpenForWriting(const char* path, FileChunkWriter::open_mode_t mode) {
  BV_REQUIRE(mode <= FileChunkWriter::OPEN_MODE_APPEND, nullptr, "Invalid open mode for file %s\n",
             path);
  bv::FilePtr file(std::fopen(path, mode == FileChunkWriter::OPEN_MODE_APPEND ? "a" : "w"));
  // Without a buffer every chunk is flushed as it is written, so a full disk fails that very chunk.
  BV_REQUIRE(file && std::setvbuf(file.get(), nullptr, _IONBF, 0) == 0, nullptr,
             "Failed to open file %s for writing\n", path);
  return file;
}

}  // namespace

bv::FilePtr bv::OpenRegularFile(const char* path, FileKind& kind) {
  kind = FileKind::kNone;
  // Without O_NONBLOCK a pipe would keep the open waiting for a writer. A regular file ignores it.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  // Asking the open descriptor, not the path, ties the answer to the very file that will be read,
  // even if the path is replaced meanwhile.
  if (fstat(fd, &status) == 0) {
    kind = S_ISREG(status.st_mode) ? FileKind::kRegular : FileKind::kOther;
  }
  FilePtr file(kind == FileKind::kRegular ? fdopen(fd, "r") : nullptr);
  if (file) return file;
  // A stream from fdopen owns the descriptor and closes it with itself, so it is closed by hand
  // only when there is no stream.
  close(fd);
  if (kind == FileKind::kRegular) kind = FileKind::kNone;  // There was no memory for the stream.
  return nullptr;
}

FileChunkReader::FileChunkReader(const char* path, uint32_t chunk_size, uint32_t top_offset,
                                 uint32_t bottom_offset)
    : path_(CopyPath(path)),
      chunk_size_(chunk_size),
      top_offset_(top_offset),
      bottom_offset_(bottom_offset) {
  if (!path_) return;
  if (chunk_size_ == 0) {
    status_ = BV_OK;
    return;
  }
  bv::FileKind kind;
  bv::FilePtr file = bv::OpenRegularFile(path_.get(), kind);
  BV_REQUIRE(kind != bv::FileKind::kOther, ,
             "Failed to open file %s for reading, since it is not a regular file\n", path_.get());
  BV_REQUIRE(file, , "Failed to open file %s for reading\n", path_.get());
  status_ =
      CountChunks(file.get(), path_.get(), chunk_size_, top_offset_, bottom_offset_, num_chunks_);
  // The stream is kept only with a good status. After a failure `num_chunks_` is still 0, so
  // read_chunk rejects every index before it could use the null `file_`.
  if (status_ == BV_OK) file_ = std::move(file);
}

FileChunkReader::~FileChunkReader() = default;

int32_t FileChunkReader::read_chunk(uint32_t index, void* buffer, uint32_t size) {
  if (chunk_size_ == 0) return BV_OK;
  const char* path = NameOrEmpty(path_.get());
  BV_REQUIRE(index < num_chunks_, BV_FAILED, "Attempting to access invalid chunk %zu in file %s\n",
             index, path);
  // Widened before the multiply: chunk 5000 of 1000000 bytes lies beyond 32 bits. The index check
  // keeps the position within the measured size.
  const int64_t position = top_offset_ + int64_t{chunk_size_} * index;
  if (!buffer || Seek(file_.get(), path, position, SEEK_SET) != BV_OK) return BV_FAILED;
  // With chunks of 4096, a `size` of 100 reads the first 100 bytes, and one of 5000 still reads
  // 4096.
  const size_t expected = std::min(chunk_size_, size);
  const size_t read = std::fread(buffer, 1, expected, file_.get());
  // A file that has shrunk since it was measured ends up here.
  BV_REQUIRE(read == expected, BV_FAILED,
             "Failed to read from %s, expected to read: %zu bytes, read: %zu\n", path, expected,
             read);
  return BV_OK;
}

FileChunkWriter::FileChunkWriter(const char* path, uint32_t chunk_size, open_mode_t mode)
    : path_(CopyPath(path)), chunk_size_(chunk_size) {
  if (!path_) return;
  // Opening in truncate mode empties an existing file at once, before the first chunk is written.
  if (chunk_size_ != 0) file_ = OpenForWriting(path_.get(), mode);
  if (chunk_size_ == 0 || file_) status_ = BV_OK;
}

FileChunkWriter::~FileChunkWriter() = default;

int32_t FileChunkWriter::write_chunk(const void* buffer, uint32_t size) {
  if (chunk_size_ == 0) return BV_OK;
  if (!file_) return BV_FAILED;
  BV_REQUIRE(size >= chunk_size_, BV_FAILED,
             "Failed to write chunk to %s. The size to write must be at least the chunk size %zd, "
             "but got %zd instead\n.",
             path_.get(), chunk_size_, size);
  if (!buffer) return BV_FAILED;
  const size_t written = std::fwrite(buffer, 1, chunk_size_, file_.get());
  BV_REQUIRE(written == chunk_size_, BV_FAILED,
             "Failed to write to %s, expected to write: %zu bytes, wrote: %zu\n", path_.get(),
             chunk_size_, written);
  return BV_OK;
}
