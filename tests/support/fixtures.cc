/*
 * Gives tests captured log text, a process that ends itself in bounded time, running workers, and
 * images over shared memory. The classes set up in constructors and undo in destructors, so a
 * scope bounds the log sink, the thread group and the mapping. A Frame sizes its Buffer from a
 * format description, then lays an image over that buffer's address. A Buffer that gets no memory
 * throws, while Workers and Frame record a failed expectation and go on.
 */
#include "tests/support/fixtures.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "morza/image/limits.h"
#include "morza/image/plane_ops.h"
#include "morza/runtime/memory.h"

namespace test {
namespace {

image_fmt_desc_t AlignedDesc(image_fmt_t fmt, uint32_t width, uint32_t height,
                             const ImageLimits& limits) {
  image_fmt_desc_t desc = {};
  EXPECT_EQ(limits.GetAlignedImageFmtDesc(fmt, width, height, desc), BV_OK);
  return desc;
}

// An empty mapping is refused, so even an empty buffer takes a byte.
size_t MappedSize(uint32_t size) { return std::max(size, 1u); }

}  // namespace

LogCapture::LogCapture() {
  // The sink holds this object's address, so the object must stay in place until the destructor
  // clears the sink.
  standin::SetPrintSink([this](const standin::Message& message) { messages_.push_back(message); });
}

LogCapture::~LogCapture() { standin::SetPrintSink(nullptr); }

std::vector<standin::Message> LogCapture::TakeMessages() { return std::exchange(messages_, {}); }

std::string LogCapture::Take() {
  std::string text;
  for (const standin::Message& message : TakeMessages()) text += message.text;
  return text;
}

testing::AssertionResult LogCapture::Printed(std::string_view part) {
  // Taking empties the log even when the part is found, so a second check sees only later
  // messages.
  const std::string text = Take();
  if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << '"' << part << "\" is not in the log:\n" << text;
}

void ExitPromptly(const std::function<bool()>& check) {
  // The soft limit sends SIGXCPU; the hard one, a second later, SIGKILL.
  const rlimit limit = {1, 2};
  setrlimit(RLIMIT_CPU, &limit);
  alarm(5);
  // _Exit runs no static destructors or atexit handlers, so the exit code depends on the check
  // alone.
  std::_Exit(check() ? 0 : 1);
}

// Only the address of group_ is taken here; the group starts in the body.
Workers::Workers(uint32_t count) : info_{&group_, count} {
  bv_thread_group_attr_t attr;
  EXPECT_EQ(bv_thread_group_attr_init(&attr, count), BV_OK);
  EXPECT_EQ(bv_thread_group_init(&group_, &attr, /*own_stack=*/false), BV_OK);
  bv_thread_group_attr_destroy(&attr);
}

Workers::~Workers() { bv_thread_group_destroy(&group_); }

Buffer::Buffer(uint32_t size) : fd_(memfd_create("buffer", MFD_CLOEXEC)) {
  if (ftruncate(fd_, MappedSize(size)) != 0) throw std::runtime_error("No shared memory.");
  void* mapped = mmap(nullptr, MappedSize(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (mapped == MAP_FAILED) throw std::runtime_error("No address space.");
  // The span keeps the requested size, so an empty buffer reports 0 although one byte is mapped.
  // The destructor repeats the rounding to unmap that byte.
  bytes_ = {static_cast<uint8_t*>(mapped), size};
}

Buffer::~Buffer() {
  munmap(data(), MappedSize(size()));
  close(fd_);
}

Frame::Frame(const image_fmt_desc_t& desc) : buffer_(bv::FrameSize(desc)) {
  const buf_desc_t buf = buffer_.ByAddress();
  EXPECT_EQ(image_init(&image_, &desc, &buf), BV_OK);
}

Frame::Frame(image_fmt_t fmt, uint32_t width, uint32_t height, uint32_t stride_align,
             uint32_t scanline_align)
    : Frame(AlignedDesc(fmt, width, height,
                        {.stride_alignment = stride_align, .scanline_alignment = scanline_align})) {
}

uint8_t* Frame::Row(uint32_t plane, uint32_t y) const {
  return bv::Row(image_get_plane_ptr(&image_, plane), image_.fmt_desc.planes[plane].stride, y);
}

void FillRandom(std::span<uint8_t> bytes, uint32_t seed) {
  // Adding in 64 bits keeps the largest seed from wrapping to 0, and the odd factor then gives
  // each seed its own nonzero state.
  uint64_t state = (seed + uint64_t{1}) * 0x9E3779B97F4A7C15;
  for (uint8_t& byte : bytes) {
    state = state * 6364136223846793005 + 1442695040888963407;
    // The top byte is used because the low bits of such a generator repeat quickly: the lowest one
    // merely alternates.
    byte = state >> 56;
  }
}

testing::AssertionResult SamePicture(const image_t* a, const image_t* b) {
  image_plane_compare_result_t at;
  if (image_planes_compare_all(&a->intf, &b->intf, &at) == BV_OK) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "The pictures differ in plane " << at.plane << ", row "
                                     << at.row << ", byte " << at.byte;
}

}  // namespace test
