// A super-resolution session with its scratch, for tests.
#pragma once

#include <deque>

#include "morza/super_res/super_res_dsp.h"
#include "tests/support/fixtures.h"

namespace test {

// An unpadded stream. `halves` is twice the factor.
constexpr super_res_open_params_t Stream(image_fmt_t in_fmt, image_fmt_t out_fmt, uint32_t width,
                                         uint32_t height, uint32_t halves = 4) {
  return {.in = {in_fmt, width, height}, .out = {out_fmt, width * halves / 2, height * halves / 2}};
}

// Starts initialised, and winds down from whatever state it is left in.
class Session {
 public:
  Session() {
    EXPECT_EQ(super_res_init(&ctx_, 0, nullptr), SUPER_RES_OK);
    buf_desc_grp_alloc_req_t reqs[SUPER_RES_NUM_SCRATCH_BUFS] = {};
    EXPECT_EQ(super_res_get_scratch_req(ctx_, reqs, std::size(reqs)), SUPER_RES_OK);
    for (const auto& req : reqs) scratch.push_back(buffers_.emplace_back(req.size).ByDescriptor());
  }

  explicit Session(const super_res_open_params_t& stream) : Session() {
    EXPECT_EQ(SetScratch(), SUPER_RES_OK);
    EXPECT_EQ(super_res_open(ctx_, &stream), SUPER_RES_OK);
  }

  ~Session() {
    const LogCapture refusals;
    super_res_close(ctx_);
    super_res_unset_scratch(ctx_);
    EXPECT_EQ(super_res_term(ctx_), SUPER_RES_OK);
  }

  int SetScratch() {
    return super_res_set_scratch_from_buf_desc_arr(ctx_, scratch.data(), scratch.size());
  }

  operator super_res_ctx_impl*() const { return ctx_; }

  std::vector<buf_desc_t> scratch;

 private:
  std::deque<Buffer> buffers_;
  super_res_ctx_impl* ctx_ = nullptr;
};

}  // namespace test
