// Files as sequences of chunks of one size. With a chunk size of 0 either class is inert: it opens
// no file, and its chunk operation succeeds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "morza/runtime/heap.h"
#include "morza/runtime/status.h"
#include "platform/include/export.h"

namespace bv {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// What a path names, as far as reading goes.
enum class FileKind : uint32_t {
  kNone,  // Nothing that can be opened.
  kRegular,
  kOther,  // A directory, a device or a pipe: its size means nothing, and its end may never come.
};

// Opens a regular file for reading, and gives null for anything else, which it closes again at
// once. Opening never waits, not even for the writer of a pipe.
FilePtr OpenRegularFile(const char* path, FileKind& kind);

}  // namespace bv

// Reads the chunks that lie between a file's first `top_offset` and last `bottom_offset` bytes.
class MORZA_API FileChunkReader {
 public:
  // Opens and measures the file. It fails, and has no chunks, unless the path names a regular file
  // and those bytes are whole chunks.
  FileChunkReader(const char* path, uint32_t chunk_size, uint32_t top_offset,
                  uint32_t bottom_offset);
  ~FileChunkReader();

  // Of the construction: BV_OK, BV_FAILED, or the result of a seek that failed.
  int32_t status() const { return status_; }
  // Those that an index can name: at most UINT32_MAX.
  uint32_t num_chunks() const { return num_chunks_; }

  // Reads as much of the chunk as `size` bytes hold.
  int32_t read_chunk(uint32_t index, void* buffer, uint32_t size);

 private:
  bv::HeapPtr<char> path_;
  uint32_t chunk_size_;
  uint32_t num_chunks_ = 0;
  bv::FilePtr file_;
  uint32_t top_offset_;
  uint32_t bottom_offset_;
  int32_t status_ = BV_FAILED;
};

// Writes chunks one after another.
class MORZA_API FileChunkWriter {
 public:
  enum open_mode_t : uint32_t { OPEN_MODE_TRUNCATE = 0, OPEN_MODE_APPEND = 1 };

  // Opens the file, which it creates if need be.
  FileChunkWriter(const char* path, uint32_t chunk_size, open_mode_t mode);
  ~FileChunkWriter();

  // Of the construction: BV_OK or BV_FAILED.
  int32_t status() const { return status_; }

  // Writes one chunk from the start of the `size` bytes, and fails if they are fewer. Success means
  // that the system has taken the whole chunk.
  int32_t write_chunk(const void* buffer, uint32_t size);

 private:
  bv::HeapPtr<char> path_;
  uint32_t chunk_size_;
  bv::FilePtr file_;
  int32_t status_ = BV_FAILED;
};
