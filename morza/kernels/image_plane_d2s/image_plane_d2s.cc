/*
 * Performs planar depth-to-space as a series of plane packs. Both entry points bundle their
 * arguments into a Call and hand d2s the pack to use, vector or scalar. d2s checks the Call, then
 * runs one pack per vertical phase, which weaves up_w input planes into every up_h-th output row.
 * The queries forward to the pack where it sets the limit.
 */
#include "morza/kernels/image_plane_d2s/image_plane_d2s.h"

#include <algorithm>

#include "morza/kernels/image_plane_d2s/d2s_checks.h"
#include "morza/kernels/image_plane_pack/image_plane_pack.h"
#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

using namespace bv::depth_to_space;

namespace {

// Borrows the caller's pointers for the length of one call. up_w and up_h read both descriptors,
// so these must have passed their check first.
struct Call {
  const image_plane_desc_t* in_desc;
  const uint8_t* const* in_planes;
  uint32_t num_planes;
  const image_plane_desc_t* out_desc;
  uint8_t* out;
  const scratch_info_t* scratch;
  const thread_info_t* threads;

  // A 4 × 3 input and an 8 × 9 output give up_w 2 and up_h 3, and so call for six planes.
  uint32_t up_w() const { return Factor(out_desc->width, in_desc->width); }
  uint32_t up_h() const { return Factor(out_desc->height, in_desc->height); }
};

bool check_up_factor_valid(uint32_t in, uint32_t out, uint32_t factor) {
  // The factor was truncated, so multiplying back exposes a remainder: 10 over 4 gives 2, and 2 ×
  // 4 is not 10. A factor of 0 passes only when the output dimension is 0.
  BV_REQUIRE(factor * in == out, false,
             "%s: Invalid Non-integral up_factor for in dim %lu and out dim %lu\n", __func__, in,
             out);
  return true;
}

bool check_valid_num_planes(uint32_t num_planes, uint32_t up_w, uint32_t up_h) {
  const uint64_t expected = uint64_t{up_w} * up_h;
  // When either factor is 0 the number of planes is not checked.
  BV_REQUIRE(expected == 0 || num_planes == expected, false,
             "%s: Invalid number of planes: %lu, expected %lux%lu planes instead\n", __func__,
             num_planes, up_w, up_h);
  return true;
}

// The addresses are left to the pack.
bool check_d2s_params(const Call& call) {
  const image_plane_desc_t *in = call.in_desc, *out = call.out_desc;
  // The order matters: the factors and the scratch size read the descriptors, which the first
  // check has to accept beforehand.
  return check_valid_in_out_plane_desc(in, out) &&
         check_up_factor_valid(in->width, out->width, call.up_w()) &&
         check_up_factor_valid(in->height, out->height, call.up_h()) &&
         check_valid_num_planes(call.num_planes, call.up_w(), call.up_h()) &&
         check_thread_info_valid(call.threads) &&
         bv::check_scratch_info_valid(call.scratch,
                                      image_plane_pack_get_scratch_size(in->width, in->bpp.num));
}

// Runs the phases one after another, so they can all use the same scratch.
int d2s(const Call& call, decltype(image_plane_pack)* pack) {
  if (!check_d2s_params(call)) return BV_FAILED;

  // Every up_h-th row of the output, as a plane of its own.
  image_plane_desc_t phase_desc = *call.out_desc;
  // The view has one row for each input row. With up_h 2 and a stride of 256 its rows lie 512
  // bytes apart, so phase 1 covers output rows 1, 3, 5 and so on.
  phase_desc.height = call.in_desc->height;
  phase_desc.stride *= call.up_h();
  // Without columns every phase is the same empty pack, but for where it starts: the first stands
  // for all.
  const uint32_t phases = call.in_desc->width == 0 ? std::min(call.up_h(), 1u) : call.up_h();
  // When up_h is 0 no pack runs and the call succeeds.
  for (uint32_t phase = 0; phase < phases; ++phase) {
    // Each phase takes the next up_w entries of the plane table: with up_w 2, phase 1 uses planes
    // 2 and 3.
    const int result =
        pack(call.in_desc, call.in_planes + phase * call.up_w(), call.up_w(), &phase_desc,
             bv::Row(call.out, call.out_desc->stride, phase), call.scratch, call.threads);
    // The first failure ends the loop and passes on the pack's own result.
    BV_REQUIRE(result == BV_OK, result, "%s: Failed to run pack for plane set %d\n", __func__,
               phase);
  }
  return BV_OK;
}

}  // namespace

// The width factor is the number of planes in one pack, so the pack decides.
bool image_plane_d2s_query_width_up_factor_supported(uint32_t factor) {
  return image_plane_pack_query_num_planes_supported(factor);
}

// The height factor merely sets how many packs run, hence no upper limit.
bool image_plane_d2s_query_height_up_factor_supported(uint32_t factor) { return factor != 0; }

bool image_plane_d2s_query_bpp_supported(uint32_t bpp) {
  return image_plane_pack_query_bpp_in_supported(bpp);
}

uint32_t image_plane_d2s_get_scratch_size(uint32_t in_width, uint32_t /*width_up_factor*/,
                                          uint32_t bpp, uint32_t /*num_threads*/) {
  // check_d2s_params demands the size from this same function, so the two have to change together.
  return image_plane_pack_get_scratch_size(in_width, bpp);
}

int image_plane_d2s(const image_plane_desc_t* in_desc, const uint8_t* const* in_planes,
                    uint32_t num_planes, const image_plane_desc_t* out_desc, uint8_t* out,
                    const scratch_info_t* scratch, const thread_info_t* threads) {
  // The braces fill Call by position, so they must follow the order of its fields.
  return d2s({in_desc, in_planes, num_planes, out_desc, out, scratch, threads}, image_plane_pack);
}

int image_plane_d2s_ref(const image_plane_desc_t* in_desc, const uint8_t* const* in_planes,
                        uint32_t num_planes, const image_plane_desc_t* out_desc, uint8_t* out,
                        const scratch_info_t* scratch, const thread_info_t* threads) {
  return d2s({in_desc, in_planes, num_planes, out_desc, out, scratch, threads},
             image_plane_pack_ref);
}
