#include "platform/host/demo.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/host/error.h"
#include "platform/host/progress.h"
#include "platform/host/stream.h"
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

// The networks change the luma alone. Its rows, folded into 64 bits, tell two runs' frames apart
// without keeping them.
uint64_t Fingerprint(const Frame& frame) {
  constexpr uint64_t kOddMultiplier = 0x9e3779b97f4a7c15;
  uint64_t fingerprint = 0;
  for (size_t y = 0; y < frame.size().height; ++y) {
    const std::string_view row(reinterpret_cast<const char*>(frame.luma() + y * frame.stride()),
                               frame.size().width);
    fingerprint = fingerprint * kOddMultiplier + std::hash<std::string_view>{}(row);
  }
  return fingerprint;
}

using Fingerprints = std::vector<uint64_t>;

// The fingerprints of a run in manual mode, which takes the network and gain of `level`.
Fingerprints RunManual(const Plugin& plugin, Options options, uint32_t level, const Clip& clip) {
  options.mode = TELVO_MODE_MANUAL;
  options.level = level;
  Stream stream(plugin, options, kInput, Concat("the manual run at level ", level));
  Fingerprints fingerprints;
  Upscale(stream, clip, [&](const Frame& frame) { fingerprints.push_back(Fingerprint(frame)); });
  return fingerprints;
}

// Levels 1 to 20 are gains on the plain network, and 21 to 40 the same gains on the smoothing one.
constexpr uint32_t kLevelsPerNetwork = TELVO_MAX_LEVEL / 2;

// Prints which network auto mode took for each frame, from frame 1 on as in every message of the
// host: found by comparing each frame with runs in manual mode at the same gain on either network,
// since the library does not say. Level 0 has no manual twin on the smoothing network, and a copy
// runs no network, so neither is told apart.
void PrintNetworks(const Plugin& plugin, const Options& options, const Clip& clip,
                   const Fingerprints& taken) {
  if (options.mode != TELVO_MODE_AUTO || options.level == 0 ||
      options.scale.num == options.scale.denom) {
    return;
  }
  const uint32_t plain_level =
      (std::min(options.level, uint32_t{TELVO_MAX_LEVEL}) - 1) % kLevelsPerNetwork + 1;
  const uint32_t smoothing_level = plain_level + kLevelsPerNetwork;
  const Fingerprints plain = RunManual(plugin, options, plain_level, clip);
  const Fingerprints smoothing = RunManual(plugin, options, smoothing_level, clip);
  const auto network = [&](uint32_t i) {
    if (taken[i] == plain[i] && taken[i] == smoothing[i]) return "either network";
    if (taken[i] == plain[i]) return "plain network";
    if (taken[i] == smoothing[i]) return "smoothing network";
    return "neither network";
  };

  std::printf("Networks that auto mode took, as in manual mode at level %u or %u:\n", plain_level,
              smoothing_level);
  for (uint32_t first = 0, end = 1; first < kNumFrames; first = end++) {
    while (end < kNumFrames && std::string_view(network(end)) == network(first)) ++end;
    std::printf("  frames %3u to %3u, %s\n", first + 1, end, network(first));
  }
}

}  // namespace

void RunDemo(const Plugin& plugin, const Options& options, Y4mWriter* writer) {
  const Clip clip = Doing({"drawing the demo's clip"}, [&] { return Clip(options.scale); });
  Stream stream = Doing({"starting the stream"}, [&] { return Stream(plugin, options, kInput); });
  if (writer) {
    Doing({"writing the header"}, [&] {
      writer->Begin({stream.output_size(), " F30:1 Ip A1:1 C420jpeg"});
    });
  }
  Progress progress;
  Fingerprints taken;
  const ScenePsnrs psnrs = Upscale(stream, clip, [&](const Frame& frame) {
    if (writer) writer->Write(frame);
    taken.push_back(Fingerprint(frame));
    progress.CountFrame();
  });
  progress.Finish(kInput, stream.output_size());

  const Options passthrough = {.scale = options.scale, .mode = TELVO_MODE_PASSTHROUGH};
  Stream plain_stream = Doing({"starting the passthrough stream"}, [&] {
    return Stream(plugin, passthrough, kInput, "the passthrough run");
  });
  const ScenePsnrs plain_psnrs = Upscale(plain_stream, clip, [](const Frame&) {});

  if (writer) std::printf("Wrote %s. ", writer->name().c_str());
  std::printf(
      "Luma PSNR against the full-size original (passthrough: the bilinear upscale alone):\n");
  for (uint32_t i = 0; i < kNumScenes; ++i) {
    std::printf("  frames %3u to %3u, %-12s %5.2f dB, passthrough %5.2f dB\n", i * kSceneFrames + 1,
                (i + 1) * kSceneFrames, kBlockCoded[i] ? "block-coded:" : "clean:", psnrs[i],
                plain_psnrs[i]);
  }
  Doing({"comparing auto mode's networks with manual mode's"},
        [&] { PrintNetworks(plugin, options, clip, taken); });
}

}  // namespace host
