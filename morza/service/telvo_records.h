// The records and numbers that a host and the service exchange. Valid as C11 and as C++.
#pragma once

#include <assert.h>
#include <stdalign.h>
#include <stddef.h>
#include <stdint.h>

#include "platform/include/layout.h"

// Results of the entry points.
typedef uint32_t telvo_status_t;
#define TELVO_SVC_OK 0u
#define TELVO_SVC_ERR_FAILED 0x80000401u       // A null argument, a bad buffer set, a failed call.
#define TELVO_SVC_ERR_BAD_PARAM 0x80000402u    // A missing or short tuning buffer.
#define TELVO_SVC_ERR_UNSUPPORTED 0x8000040Eu  // A setting or geometry that cannot be served.
#define TELVO_SVC_ERR_BAD_ATTR 0x80000414u     // An unknown power attribute.

// Layouts of 4:2:0 frames. A stream opens with the four NV12 ones only.
typedef uint32_t telvo_color_fmt_t;
enum {
  TELVO_COLOR_YUV420_8BIT_A = 0,  // NV12.
  TELVO_COLOR_YUV420_8BIT_B = 1,  // NV12.
  TELVO_COLOR_YUV420_8BIT_C = 2,
  TELVO_COLOR_YUV420_8BIT_D = 3,
  TELVO_COLOR_YUV420_16BIT = 4,
  TELVO_COLOR_MOSA_8BIT_A = 5,  // Compressed NV12.
  TELVO_COLOR_MOSA_8BIT_B = 6,  // Compressed NV12.
  TELVO_COLOR_MOSA_10BIT_PACKED = 7,
  TELVO_COLOR_MOSA_16BIT = 8,
};

typedef struct telvo_port_params_t {
  uint16_t width;
  uint16_t height;
  // Of a linear layout, in samples: a byte each in the 8-bit formats, two bytes each in
  // TELVO_COLOR_YUV420_16BIT. Not read for a compressed layout, nor is `scanlines`.
  uint16_t stride;
  uint16_t scanlines;  // Of a linear layout's luma.
  telvo_color_fmt_t color_fmt;
  uint32_t aux0;  // The host's own. The output port's comes back in every output set.
  uint32_t aux1;  // The host's own.
} telvo_port_params_t;
static_assert(sizeof(telvo_port_params_t) == 20, "");

typedef struct telvo_buf_t {
  void* addr;
  uint32_t len;
} telvo_buf_t;
BV_ASSERT_DEVICE_LAYOUT(sizeof(telvo_buf_t) == 8);

// The planes of one buffer, in bytes. Linear: luma and chroma. Compressed: luma metadata, luma,
// chroma metadata and chroma.
typedef struct telvo_buf_attr_t {
  uint32_t buf_index;
  uint32_t reserved0;
  uint32_t strides[4];
  uint32_t sizes[4];
  uint32_t reserved1[8];
} telvo_buf_attr_t;
static_assert(sizeof(telvo_buf_attr_t) == 72 && offsetof(telvo_buf_attr_t, sizes) == 24, "");

enum { TELVO_MAX_BUFS_PER_SET = 7 };

// The buffers of one port for one call. The host fills an input set, which the service never
// writes, and `bufs` and `num_bufs` of an output set. The service gives the rest of an output set
// the output port's size, format, `aux0` and attributes, one for each buffer. The reserved fields
// are neither read nor written.
typedef struct telvo_buf_set_t {
  uint16_t width;
  uint16_t height;
  telvo_color_fmt_t color_fmt;  // Of an input set: of the output port's layout.
  uint32_t aux0;                // Not read in an input set.
  uint16_t head_flag;           // 1 in an output set; not read in an input set.
  uint16_t reserved0;
  // Of a linear input set, the first describes all; a compressed input set's are not read.
  telvo_buf_attr_t attrs[TELVO_MAX_BUFS_PER_SET];
  uint32_t reserved1[6];
  telvo_buf_t* bufs;
  int32_t num_bufs;
} telvo_buf_set_t;
static_assert(offsetof(telvo_buf_set_t, attrs) == 16 && offsetof(telvo_buf_set_t, bufs) == 544, "");
BV_ASSERT_DEVICE_LAYOUT(sizeof(telvo_buf_set_t) == 552);

typedef struct telvo_scratch_buf_t {
  int32_t fd;            // Negative for none.
  void* addr;            // Null to have `fd` mapped. With both, the address is used.
  uint32_t reserved[2];  // Not read.
  uint32_t len;
  uint32_t offset;
} telvo_scratch_buf_t;
BV_ASSERT_DEVICE_LAYOUT(sizeof(telvo_scratch_buf_t) == 24 &&
                        offsetof(telvo_scratch_buf_t, len) == 16);

enum {
  TELVO_MODE_PASSTHROUGH = 0,  // The plain bilinear upscale.
  TELVO_MODE_MANUAL = 1,       // The level sets the network and the gain.
  TELVO_MODE_AUTO = 2,         // The level sets the gain, and the input's quality the network.
};

enum { TELVO_MAX_LEVEL = 40 };

typedef struct telvo_proc_ctrl_t {
  uint32_t update;  // Non-zero: apply the other two with this call.
  uint32_t mode;
  // 0 is no gain. 1 to 20 are gains of 0.1 to 2.0 on the plain network, and 21 to 40 the same on
  // the smoothing one. More acts as 40.
  uint32_t level;
} telvo_proc_ctrl_t;
static_assert(sizeof(telvo_proc_ctrl_t) == 12, "");

enum { TELVO_STATE_RESET = 0, TELVO_STATE_PAIRED = 2 };

// The host starts a stream with TELVO_STATE_RESET and then keeps what each call leaves.
typedef struct telvo_proc_state_t {
  uint32_t state;
  uint32_t reserved;
  uint16_t roi_en;
  uint16_t roi_split[6];
  uint8_t roi_split_u8;
} telvo_proc_state_t;
static_assert(offsetof(telvo_proc_state_t, roi_en) == 8 &&
                  offsetof(telvo_proc_state_t, roi_split_u8) == 22,
              "");

// Always {2, 1, zeros, 1}.
typedef struct telvo_proc_report_t {
  uint32_t header[2];
  uint32_t body[37];
  uint16_t trailer;
} telvo_proc_report_t;
static_assert(offsetof(telvo_proc_report_t, trailer) == 156, "");

// What a host tells the performance query about a stream.
typedef struct telvo_perf_params_t {
  uint32_t reserved;
  uint16_t width;
  uint16_t height;
} telvo_perf_params_t;
static_assert(offsetof(telvo_perf_params_t, width) == 4, "");

typedef struct telvo_perf_req_t {
  uint32_t header;  // Always 1.
  uint32_t mips;
  alignas(8) uint64_t max_bw_Bps;
  uint32_t percent_usage;
  uint32_t reserved;
} telvo_perf_req_t;
static_assert(sizeof(telvo_perf_req_t) == 24, "");

typedef struct telvo_meta_sets_t {
  uint32_t count;
  uint32_t reserved[17];
} telvo_meta_sets_t;

// How many buffers a call takes.
typedef struct telvo_inout_bufs_req_t {
  uint32_t in;
  uint32_t out;
  telvo_meta_sets_t in_meta_sets;
  telvo_meta_sets_t out_meta_sets;
} telvo_inout_bufs_req_t;
static_assert(sizeof(telvo_inout_bufs_req_t) == 152, "");

enum {
  TELVO_TUNING_TYPE_Q16 = 0,  // Unsigned fixed point: the value times TELVO_TUNING_Q16_ONE.
  TELVO_TUNING_TYPE_U32 = 1,
};

enum { TELVO_TUNING_Q16_ONE = 65536 };

typedef struct telvo_tuning_param_desc_t {
  char name[200];
  uint32_t id;
  uint32_t type;
  uint32_t min;  // Recommended, and of the tunable's own type.
  uint32_t max;
  uint32_t num_values;
} telvo_tuning_param_desc_t;
static_assert(sizeof(telvo_tuning_param_desc_t) == 220, "");
