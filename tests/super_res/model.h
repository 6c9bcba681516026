// What the super-resolution of a frame comes to, sample by sample.
#pragma once

#include "morza/super_res/super_res_defs.h"
#include "tests/support/fixtures.h"

namespace test {

constexpr super_res_ctrls_t kDefaultCtrls = {{0}, {1, -1, 1}};

// The scalar bilinear upscale of one plane of a linear frame.
void UpscalePlane(const Frame& in, Frame& out, uint32_t plane);

// Writes all of `out` from the top-left `active_width` × `active_height` pixels of `in`.
void ModelFrame(const Frame& in, uint32_t active_width, uint32_t active_height,
                const super_res_ctrls_t& ctrls, Frame& out);

}  // namespace test
