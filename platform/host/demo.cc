#include "platform/host/demo.h"

#include <array>
#include <optional>

#include "platform/host/progress.h"
#include "platform/host/stream.h"
#include "platform/host/y4m.h"
#include "platform/synthetic/picture.h"

namespace host {
namespace {

using synthetic::Picture;

constexpr Size kInput = {512, 288};

// Auto mode decides once in a scene, on the mean of that scene's score and the one before. So it
// switches up in the first scene, down in the third, and up again in the last.
constexpr uint32_t kSceneFrames = 30;
constexpr bool kBlockCoded[] = {false, true, true, false};
constexpr uint32_t kNumScenes = std::size(kBlockCoded);
constexpr uint32_t kNumFrames = kSceneFrames * kNumScenes;
constexpr double kCoarseStep = 96;
constexpr double kSmallestDisc = 6;  // Its radius in the input.

Picture Crop(const Picture& picture, uint32_t x, Size size) {
  return synthetic::FromPlane(picture.samples.data() + x, picture.width, size.width, size.height);
}

// Broad washes of colour.
Picture Tint(Size size, uint32_t seed) {
  Picture small = synthetic::Discs(size.width / 16, size.height / 16, seed);
  for (uint8_t& sample : small.samples) sample = 96 + sample / 4;
  return synthetic::Resize(small, size.width, size.height);
}

// A pan across one wide picture, by whole pixels of the original, the input and its chroma.
class Clip {
 public:
  explicit Clip(const Scale& scale)
      : scale_(scale),
        original_(synthetic::Discs(scale.Apply(kWide).width, scale.Apply(kWide).height, /*seed=*/1,
                                   kSmallestDisc * scale.num / scale.denom)),
        luma_(synthetic::Resize(original_, kWide.width, kWide.height)),
        u_(Tint({kWide.width / 2, kWide.height / 2}, /*seed=*/2)),
        v_(Tint({kWide.width / 2, kWide.height / 2}, /*seed=*/3)) {}

  void Draw(uint32_t index, Frame& frame) const {
    Picture luma = Crop(luma_, index * kStep, kInput);
    if (kBlockCoded[index / kSceneFrames]) luma = synthetic::CodeInBlocks(luma, kCoarseStep);
    synthetic::ToPlane(luma, frame.luma(), frame.stride());
    const Size half = {kInput.width / 2, kInput.height / 2};
    frame.SetChroma(Crop(u_, index * kStep / 2, half).samples.data(),
                    Crop(v_, index * kStep / 2, half).samples.data());
  }

  double Psnr(uint32_t index, const Frame& upscaled) const {
    const Size size = upscaled.size();
    return synthetic::Psnr(
        Crop(original_, index * kStep * scale_.num / scale_.denom, size),
        synthetic::FromPlane(upscaled.luma(), upscaled.stride(), size.width, size.height));
  }

 private:
  static constexpr uint32_t kStep = 2;
  static constexpr Size kWide = {kInput.width + kNumFrames * kStep, kInput.height};

  Scale scale_;
  Picture original_, luma_, u_, v_;
};

using ScenePsnrs = std::array<double, kNumScenes>;

// Returns the mean luma PSNR of each scene.
ScenePsnrs Upscale(Stream& stream, const Clip& clip, const Stream::Sink& sink) {
  ScenePsnrs psnrs = {};
  uint32_t drawn = 0, received = 0;
  stream.Run(
      [&](Frame& frame) {
        if (drawn == kNumFrames) return false;
        clip.Draw(drawn++, frame);
        return true;
      },
      [&](const Frame& frame) {
        psnrs[received / kSceneFrames] += clip.Psnr(received, frame) / kSceneFrames;
        ++received;
        sink(frame);
      });
  return psnrs;
}

}  // namespace

void RunDemo(const Plugin& plugin, const Options& options) {
  const Clip clip(options.scale);
  Stream stream(plugin, options, kInput);
  // Only a file that the user names, so that the folder where the demo runs stays as it was.
  std::optional<Y4mWriter> writer;
  if (options.demo_output) {
    writer.emplace(*options.demo_output,
                   Y4mHeader{stream.output_size(), " F30:1 Ip A1:1 C420jpeg"});
  }
  Progress progress;
  const ScenePsnrs psnrs = Upscale(stream, clip, [&](const Frame& frame) {
    if (writer) writer->Write(frame);
    progress.CountFrame();
  });
  progress.Finish(kInput, stream.output_size());

  const Options passthrough = {.scale = options.scale, .mode = TELVO_MODE_PASSTHROUGH};
  Stream plain_stream(plugin, passthrough, kInput);
  const ScenePsnrs plain_psnrs = Upscale(plain_stream, clip, [](const Frame&) {});

  if (writer) std::printf("Wrote %s. ", options.demo_output->c_str());
  std::printf(
      "Luma PSNR against the full-size original (passthrough: the bilinear upscale alone):\n");
  for (uint32_t i = 0; i < kNumScenes; ++i) {
    std::printf("  frames %2u to %3u, %-12s %5.2f dB, passthrough %5.2f dB\n", i * kSceneFrames,
                (i + 1) * kSceneFrames - 1, kBlockCoded[i] ? "block-coded:" : "clean:", psnrs[i],
                plain_psnrs[i]);
  }
}

}  // namespace host
