/*
 * Times the transfer of a 1920 × 1080 frame between a linear format and a MOSA one, in both
 * directions. Each Frame ties an image to a buffer of the size that its format needs. Transfer
 * opens a use case for the pair, picks source and destination by direction, and measures Transcode
 * on the open app. Benchmarks are registered for each pair during static initialisation.
 */
#include <string>

#include "bench/measure.h"
#include "morza/mosadma/bv_mosadma_app.h"

namespace {

using bv::mosadma_app::FmtDesc;
using bv::mosadma_app::MosadmaApp;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kLimit = 1.5;

struct Case {
  const char* name;
  FmtDesc pair;
};

constexpr Case kCases[] = {
    {"nv12", {IMAGE_FMT_NV12, IMAGE_FMT_NV12_MOSA}},
    {"p010", {IMAGE_FMT_P010, IMAGE_FMT_P010_MOSA}},
    {"zr10", {IMAGE_FMT_P010, IMAGE_FMT_ZR10_MOSA}},
    {"nv12_as_p010", {IMAGE_FMT_NV12, IMAGE_FMT_P010_MOSA}},
    {"nv12_as_zr10", {IMAGE_FMT_NV12, IMAGE_FMT_ZR10_MOSA}},
};

image_fmt_desc_t Describe(image_fmt_t fmt) {
  image_fmt_desc_t desc = {};
  image_fmt_get_desc_tp_(fmt, kWidth, kHeight, &desc);
  return desc;
}

struct Frame {
  explicit Frame(const image_fmt_desc_t& desc) : bytes(bv::FrameSize(desc), 1) {
    // The plane is a single row, so its width is the frame's size in bytes, without the padding of
    // the stride.
    const buf_desc_t buf = {BUF_DESC_NO_FD, bytes.data(), bytes.desc()->width};
    image_init(&image, &desc, &buf);
  }

  bench::Plane bytes;
  image_t image;
};

// Against a copy that reads and writes as many bytes as the transfer does.
void Transfer(benchmark::State& state, FmtDesc pair, bool encode) {
  Frame linear(Describe(pair.linear_fmt())), mosa(Describe(pair.mosa_fmt()));
  const bench::Plane scratch(MosadmaApp::GetScratchBufProp().size, 1);
  MosadmaApp app;
  // Init must succeed before the use case is opened; the || stops at the first failure.
  if (app.Init() != bv::Status::kOk ||
      app.OpenUsecase({pair, kWidth, kHeight, false}, {scratch.data(), scratch.desc()->width}) !=
          bv::Status::kOk) {
    bench::Fail("The use case did not open.");
  }
  image_t& src = (encode ? linear : mosa).image;
  image_t& dst = (encode ? mosa : linear).image;
  // A memcpy of n bytes reads n and writes n, so the mean of both frames moves as much: 3 MB in
  // and 6 MB out compare with a copy of 4.5 MB.
  bench::Measure(state, (linear.bytes.bytes() + mosa.bytes.bytes()) / 2, kLimit, [&] {
    return static_cast<int>(app.Transcode(src, dst, {true, true}));
  });
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Case& c : kCases) {
    for (const bool encode : {true, false}) {
      const std::string name = std::string("Dma/") + c.name + (encode ? "/encode" : "/decode");
      benchmark::RegisterBenchmark(name.c_str(), Transfer, c.pair, encode);
    }
  }
  return true;
}();

}  // namespace
