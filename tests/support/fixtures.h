// What tests of every folder use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morza/image/image.h"
#include "morza/kernels/frame.h"
#include "platform/os/control.h"

namespace test {

// Collects what is printed during its life. One at a time.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  ~LogCapture();

  // These return what has been printed since the last call of any of them.
  std::vector<standin::Message> TakeMessages();
  std::string Take();
  testing::AssertionResult Printed(std::string_view part);

 private:
  std::vector<standin::Message> messages_;
};

// Expects `call` to return `result` and to print something that contains `message`.
#define EXPECT_REFUSED(call, result, message) \
  do {                                        \
    ::test::LogCapture refusal;               \
    EXPECT_EQ(call, result);                  \
    EXPECT_TRUE(refusal.Printed(message));    \
  } while (false)

// Expects `call` to give `result` within a second of processor time, as a call over rows without
// bytes should, however many. It runs in a child process, which the limit ends.
#define EXPECT_AT_ONCE(call, result)                                    \
  EXPECT_EXIT(::test::ExitPromptly([&] { return (call) == (result); }), \
              ::testing::ExitedWithCode(0), "")

// Ends the process with code 0 if `check` holds, and 1 if not, or by a signal after a second of
// processor time or five seconds of waiting: a call that loops spends the one, a call that blocks
// only the other.
[[noreturn]] void ExitPromptly(const std::function<bool()>& check);

// A running thread group.
class Workers {
 public:
  explicit Workers(uint32_t count);
  Workers(const Workers&) = delete;
  ~Workers();

  bv_thread_group_impl_t* group() { return &group_; }
  // Asks for all the workers.
  const thread_info_t* info() const { return &info_; }

 private:
  bv_thread_group_impl_t group_ = {};
  thread_info_t info_;
};

// Zeroed, page-aligned shared memory, as a host lends it. Pages cost nothing until touched.
class Buffer {
 public:
  explicit Buffer(uint32_t size);
  Buffer(const Buffer&) = delete;
  ~Buffer();

  uint8_t* data() const { return bytes_.data(); }
  uint32_t size() const { return bytes_.size(); }
  int fd() const { return fd_; }
  std::span<uint8_t> bytes() const { return bytes_; }

  buf_desc_t ByAddress() const { return {BUF_DESC_NO_FD, data(), size()}; }
  buf_desc_t ByDescriptor() const { return {fd_, nullptr, size()}; }

 private:
  int fd_;
  std::span<uint8_t> bytes_;
};

// An image over a buffer of its own.
class Frame {
 public:
  explicit Frame(const image_fmt_desc_t& desc);
  // Strides and scanlines are rounded up to the given multiples.
  Frame(image_fmt_t fmt, uint32_t width, uint32_t height, uint32_t stride_align = 128,
        uint32_t scanline_align = 1);

  image_t* image() { return &image_; }
  const image_t* image() const { return &image_; }
  const Buffer& buffer() const { return buffer_; }
  uint8_t* Row(uint32_t plane, uint32_t y) const;

 private:
  Buffer buffer_;
  image_t image_ = {};
};

// The same bytes for the same seed.
void FillRandom(std::span<uint8_t> bytes, uint32_t seed);

// Whether all planes hold the same samples. Names the first difference.
testing::AssertionResult SamePicture(const image_t* a, const image_t* b);

}  // namespace test
