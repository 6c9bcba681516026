// The super-resolution models: for each factor a plain convolution and its twin for quality 3,
// each published in several sizes.
#include "platform/include/super_res_networks.h"

#include <iterator>

#include "platform/networks/byte_tensor.h"
#include "platform/networks/residual.h"
#include "platform/networks/super_res_weights.h"

namespace networks {
namespace {

struct Size {
  uint32_t width, height;
};

// A graph works on its whole tensor whatever the picture, so each common size has a tier that fits
// it closely, also once its sides are rounded up to multiples of 32.
constexpr Size kTiers[] = {{128, 128}, {384, 384},  {640, 384},  {384, 640},   {960, 544},
                           {544, 960}, {1280, 736}, {736, 1280}, {1920, 1088}, {1088, 1920}};

// The largest model of each factor is the square that it takes to this.
constexpr uint32_t kMaxOutputSide = 3840;

// The tiers of a network share its context.
using Context = kavi::SerializedContext<1>;

// Points into itself, so it is built in place, at compile time.
class Catalogue {
 public:
  constexpr Catalogue() {
    for (size_t i = 0; i < std::size(kNetworks); ++i) {
      const Network& network = kNetworks[i];
      contexts_[i].graphs[0] = network.graph;
      const uint32_t side = kMaxOutputSide * network.graph.convolution.stride / network.scale_num;
      for (const Size tier : kTiers) {
        if (tier.width <= side && tier.height <= side) Add(network, contexts_[i], tier);
      }
      Add(network, contexts_[i], {side, side});
    }
  }

  const super_res_nn_module_desc_t* descs() const { return descs_; }
  uint32_t count() const { return count_; }

 private:
  struct Tensors {
    Dims in_dims, out_dims;
    kavi_tensor_t in, out;
  };

  static constexpr size_t kCapacity = std::size(kNetworks) * (std::size(kTiers) + 1);

  constexpr void Add(const Network& network, const Context& context, Size size) {
    const kavi::Convolution& convolution = network.graph.convolution;
    const uint32_t stride = convolution.stride;
    Tensors& tensors = tensors_[count_];
    tensors = {.in_dims = {1, size.height, size.width, kavi::kInputDepth},
               .out_dims = {1, size.height / stride, size.width / stride, convolution.depth},
               .in = ByteTensor(tensors.in_dims, kCodeScale),
               .out = ByteTensor(tensors.out_dims, kCodeScale, -kZeroResidual)};
    descs_[count_++] = {.module = {&context, sizeof context, &tensors.in, 1, &tensors.out, 1},
                        .graph_name = context.graphs[0].name,
                        .max_in_width = size.width,
                        .max_in_height = size.height,
                        .scale_num = network.scale_num,
                        .scale_denom = stride,
                        .cost = size.width * size.height,
                        .quality_3 = network.smoothed};
  }

  Context contexts_[std::size(kNetworks)] = {};
  Tensors tensors_[kCapacity] = {};
  super_res_nn_module_desc_t descs_[kCapacity] = {};
  uint32_t count_ = 0;
};

constexpr Catalogue kCatalogue;

}  // namespace
}  // namespace networks

uint32_t super_res_networks_get_api_version() { return SUPER_RES_NETWORKS_API_VERSION; }

const super_res_nn_module_desc_t* super_res_networks_get_nn_module_desc_grp() {
  return networks::kCatalogue.descs();
}

uint32_t super_res_networks_get_num_nn_modules() { return networks::kCatalogue.count(); }
