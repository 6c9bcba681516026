#pragma once

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "morza/mosadma/bv_mosadma_app.h"
#include "platform/dma_engine/control.h"
#include "tests/support/fixtures.h"

namespace test {

using namespace bv::mosadma_app;
using enum bv::Status;
using standin::Call;

constexpr FmtDesc kNv12 = {IMAGE_FMT_NV12, IMAGE_FMT_NV12_MOSA};
constexpr FmtDesc kP010 = {IMAGE_FMT_P010, IMAGE_FMT_P010_MOSA};
constexpr FmtDesc kZr10 = {IMAGE_FMT_P010, IMAGE_FMT_ZR10_MOSA};
constexpr ProcOpts kClean = {true, true};

// An initialised object with a scratch buffer of its own.
class App : public MosadmaApp {
 public:
  App() { EXPECT_EQ(Init(), kOk); }
  // Delegates first, so that Init has run before the use case is opened.
  explicit App(const UsecaseParams& usecase) : App() { EXPECT_EQ(Open(usecase), kOk); }

  BufDesc scratch() const { return {scratch_.data(), scratch_.size()}; }
  bv::Status Open(const UsecaseParams& usecase) { return OpenUsecase(usecase, scratch()); }
  bv::Status Join(const UsecaseParams& worst, const UsecaseParams& request) {
    return OpenUsecaseShared(worst, request, scratch());
  }

 private:
  Buffer scratch_{GetScratchBufProp().size};
};

// A linear frame of random samples with the least padding allowed, and a blank compressed one.
struct FramePair {
  FramePair(FmtDesc pair, uint32_t width, uint32_t height, uint32_t seed = 1)
      : limits(MosadmaApp::GetImageLimits(pair, true).second),
        linear(pair.linear_fmt(), width, height, limits.stride_alignment,
               limits.scanline_alignment),
        mosa(pair.mosa_fmt(), width, height) {
    const std::span<uint8_t> bytes = linear.buffer().bytes();
    FillRandom(bytes, seed);
    if (linear.image()->fmt_desc.planes[0].bpp.num == 2) {
      // P010 keeps its 10 bits at the top of a little-endian 16-bit sample, so the low byte, at
      // the even offset, has only two bits in use. Masking turns random bytes into valid samples:
      // 0xFF becomes 0xC0.
      for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] &= 0xC0;
    }
  }

  bv::Status Encode(MosadmaApp& app) { return app.Encode(*linear.image(), *mosa.image(), kClean); }
  bv::Status Decode(MosadmaApp& app) { return app.Decode(*mosa.image(), *linear.image(), kClean); }

  // Declared before the frames because the constructor of linear reads its alignments.
  ImageLimits limits;
  Frame linear, mosa;
};

// Collects the calls of the engine and the cache cleans during its life.
class EngineSpy {
 public:
  EngineSpy() {
    // The sinks hold a pointer to this object, so it must stay where it is until the destructor
    // removes them.
    standin::SetDmaCallSink([this](const standin::DmaCall& call) { calls_.push_back(call); });
    standin::SetCacheCleanSink([this](const standin::CacheClean& c) { cleans_.push_back(c); });
  }
  ~EngineSpy() {
    standin::SetDmaCallSink(nullptr);
    standin::SetCacheCleanSink(nullptr);
  }

  // Needs a call recorded since the last Take(), which leaves the list empty.
  const DmaFrameProps& last_props() const { return calls_.back().props; }
  std::vector<standin::CacheClean> TakeCleans() { return std::exchange(cleans_, {}); }

  // The calls since the last time, as in "open 96x16, vote 1 2, encode, close".
  std::string Take() {
    // Indexed by the entry of a call, so the order has to follow that enumeration.
    constexpr const char* kNames[] = {"open", "close", "decode", "encode", "pad", "vote"};
    std::string text;
    for (const standin::DmaCall& call : std::exchange(calls_, {})) {
      text += std::string(text.empty() ? "" : ", ") + kNames[call.entry];
      if (call.entry == standin::DmaCall::kOpen) {
        const DmaBaseProps& size = call.props.base;
        text += ' ' + std::to_string(size.width) + 'x' + std::to_string(size.height);
      } else if (call.entry == standin::DmaCall::kVote) {
        text += ' ' + std::to_string(call.vote_a) + ' ' + std::to_string(call.vote_b);
      }
    }
    return text;
  }

 private:
  std::vector<standin::DmaCall> calls_;
  std::vector<standin::CacheClean> cleans_;
};

// The clean expected for a frame spans its whole buffer, padding included.
inline standin::CacheClean CleanOf(const Frame& frame) {
  return {frame.buffer().data(), frame.buffer().size(), TAVOS_MEM_CACHE_FLUSH_INVALIDATE};
}

}  // namespace test
