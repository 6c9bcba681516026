// The smallest host: upscales one grey frame by 2.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "morza/service/telvo_svc_morza.h"

enum { kPage = 4096, kMaxScratchBufs = 16, kGrey = 128 };

static void Check(int holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "Failed: %s\n", what);
  exit(EXIT_FAILURE);
}
#define CHECK(condition) Check(condition, #condition)

static void* Allocate(uint32_t len) {
  void* block = aligned_alloc(kPage, (len + kPage - 1) / kPage * kPage);
  CHECK(block != NULL);
  return block;
}

// A stride counts samples, which are bytes at 8 bits. With an even `scanlines`, the length is the
// sum of the port's sizes, which an output buffer needs.
static telvo_buf_t AllocateFrame(telvo_port_params_t port) {
  const uint32_t len = port.stride * port.scanlines * 3 / 2;
  return (telvo_buf_t){Allocate(len), len};
}

int main(void) {
  // Every `reserved` argument is 0, and is not read.
  telvo_svc_morza_ctx_t* ctx;
  CHECK(telvo_svc_init_morza(&ctx, 0) == TELVO_SVC_OK);

  const uint32_t num_scratch = telvo_svc_get_scratch_bufs_req_morza(ctx);
  CHECK(num_scratch <= kMaxScratchBufs);
  uint32_t lens[kMaxScratchBufs];
  telvo_scratch_buf_t scratch[kMaxScratchBufs];
  telvo_svc_get_scratch_bufs_len_morza(ctx, lens);
  // Memory without a file descriptor: a negative `fd`, and the address.
  for (uint32_t i = 0; i < num_scratch; ++i) {
    scratch[i] = (telvo_scratch_buf_t){.fd = -1, .addr = Allocate(lens[i]), .len = lens[i]};
  }
  CHECK(telvo_svc_set_scratch_bufs_morza(ctx, scratch) == TELVO_SVC_OK);

  const telvo_port_params_t in_port = {640, 360, 640, 360, TELVO_COLOR_YUV420_8BIT_A};
  const telvo_port_params_t out_port = {1280, 720, 1280, 720, TELVO_COLOR_YUV420_8BIT_A};
  CHECK(telvo_svc_open_morza(ctx, 0, &in_port, &out_port) == TELVO_SVC_OK);

  telvo_buf_t in_frame = AllocateFrame(in_port), out_frame = AllocateFrame(out_port);
  memset(in_frame.addr, kGrey, in_frame.len);
  // The host fills the input set: the input port's size and format, and in `attrs[0]` the layout
  // that a linear frame is read with. Of the output set it fills the buffers alone, and the service
  // the rest. `report` must not be null.
  telvo_buf_set_t in = {in_port.width, in_port.height, in_port.color_fmt, .bufs = &in_frame,
                        .num_bufs = 1};
  CHECK(telvo_get_buffer_attributes(&in.attrs[0], in_port) == 0);
  telvo_buf_set_t out = {.bufs = &out_frame, .num_bufs = 1};
  const telvo_proc_ctrl_t ctrl = {.update = 1, .mode = TELVO_MODE_AUTO, .level = 10};
  telvo_proc_state_t state = {TELVO_STATE_RESET};
  telvo_proc_report_t report;
  CHECK(telvo_svc_process_morza(ctx, &ctrl, &state, 0, &in, &out, &report) == TELVO_SVC_OK);
  for (uint32_t i = 0; i < out_frame.len; ++i) CHECK(((uint8_t*)out_frame.addr)[i] == kGrey);

  CHECK(telvo_svc_close_morza(ctx) == TELVO_SVC_OK);
  CHECK(telvo_svc_unset_scratch_bufs_morza(ctx) == TELVO_SVC_OK);
  CHECK(telvo_svc_deinit_morza(ctx) == TELVO_SVC_OK);
  for (uint32_t i = 0; i < num_scratch; ++i) free(scratch[i].addr);
  free(in_frame.addr);
  free(out_frame.addr);
  return EXIT_SUCCESS;
}
