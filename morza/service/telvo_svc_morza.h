// The entry points through which a host drives the library. Valid as C11 and as C++.
//
// A stream goes through init, set-scratch, open, any number of process calls, close, unset-scratch
// and deinit. A call out of that order fails. Calls on one stream must not overlap; different
// streams are independent. Records and frames are borrowed for the call, scratch until it is unset.
#pragma once

#include "morza/service/telvo_records.h"
#include "platform/include/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct telvo_svc_morza_ctx_t telvo_svc_morza_ctx_t;

// ---- Without a stream, at any time ----

// Two input buffers and one output buffer.
MORZA_API void telvo_svc_get_inout_bufs_req_morza(telvo_inout_bufs_req_t* req);

// Always 1: init allocates the context.
MORZA_API uint32_t telvo_svc_get_ctx_size_morza(void);

// Sets the log mask of the whole process: 0x1 traces, 0x2 information, 0x4 power votes, 0x8 errors,
// 0x10 fatal conditions. 0x20, the messages that no mask silences, stays set. The default is 0x3c.
// Messages go to standard error.
MORZA_API void telvo_svc_set_logflag_morza(uint32_t mask);

// The compute and bandwidth that a stream needs on the device. The record is the same for every
// size: 300 MIPS and 1.6 GB/s, at 100% use.
MORZA_API telvo_status_t telvo_svc_get_perf_requirements_morza(const telvo_perf_params_t* params,
                                                               telvo_perf_req_t* perf);

MORZA_API void telvo_svc_get_num_tuning_params_morza(uint32_t* count);

// Writes one telvo_tuning_param_desc_t for each tunable. TELVO_SVC_ERR_UNSUPPORTED, with nothing
// written, when `len` bytes cannot hold them.
MORZA_API telvo_status_t telvo_svc_get_tuning_params_morza(void* descs, uint32_t len);

// ---- Setting a stream up ----

// Makes a context, which deinit frees. A failure leaves `*ctx` null. `reserved` is not read.
MORZA_API telvo_status_t telvo_svc_init_morza(telvo_svc_morza_ctx_t** ctx, uint32_t reserved);

// How many scratch buffers to lend, or TELVO_SVC_ERR_FAILED for a null context.
MORZA_API uint32_t telvo_svc_get_scratch_bufs_req_morza(telvo_svc_morza_ctx_t* ctx);

// Writes the length of each, which holds for any stream, or zeros in all of them when a length
// cannot be had. A null context or array gets nothing written.
MORZA_API void telvo_svc_get_scratch_bufs_len_morza(telvo_svc_morza_ctx_t* ctx, uint32_t* lens);

// Lends them and loads the networks. Only the last two need an alignment, 4096 bytes, and only in a
// mosa stream. The last is used by its address alone.
MORZA_API telvo_status_t telvo_svc_set_scratch_bufs_morza(telvo_svc_morza_ctx_t* ctx,
                                                          const telvo_scratch_buf_t* bufs);

// Opens the stream for a pair of ports, whose sizes give the factor: 1, 2, 3 or 3/2. An input
// whose quality cannot be assessed is served without that assessment. `reserved` is not read.
// Of the input port, only the width, height and colour format are read: each input frame is laid
// out by the attributes of its own buffer set. Ports of two layouts, a mosa input that cannot be
// decoded, a frame with an odd side, an output port whose stride or scanlines cannot hold its
// frame, and frames that super-resolution would refuse are refused, with the reason in the log and
// the context as it was.
MORZA_API telvo_status_t telvo_svc_open_morza(telvo_svc_morza_ctx_t* ctx, uint32_t reserved,
                                              const telvo_port_params_t* in_port,
                                              const telvo_port_params_t* out_port);

// ---- Running it ----

// Upscales the first buffer of `in` into the first of `out`. Pass frames k and k + 1 in call k, and
// the last frame alone: a compressed stream works one frame ahead, and a single buffer ends the
// run. No pointer may be null: a null one fails the call, which then changes nothing. Any other
// failure resets `state`, so that the next call starts afresh. `report` receives the same record in
// every call, and `reserved` is not read.
MORZA_API telvo_status_t telvo_svc_process_morza(telvo_svc_morza_ctx_t* ctx,
                                                 const telvo_proc_ctrl_t* ctrl,
                                                 telvo_proc_state_t* state, uint32_t reserved,
                                                 const telvo_buf_set_t* in, telvo_buf_set_t* out,
                                                 telvo_proc_report_t* report);

// Makes the next process call start afresh, as after a seek.
MORZA_API telvo_status_t telvo_svc_process_reset_morza(telvo_svc_morza_ctx_t* ctx,
                                                       telvo_proc_state_t* state);

// Puts an open stream to sleep when `enter` is not 0, or wakes it. Asleep, it refuses frames.
MORZA_API telvo_status_t telvo_svc_lpm_morza(telvo_svc_morza_ctx_t* ctx, uint32_t enter);

// Stores tunables, unchecked, at any time after init. `buf` holds 32-bit words at any alignment:
// the number of records, and for each its id, its number of values and the values. A bad record
// gives TELVO_SVC_ERR_UNSUPPORTED and a cut-off one ends the list; those before it stay applied.
MORZA_API telvo_status_t telvo_svc_apply_tuning_params_frombuff_morza(telvo_svc_morza_ctx_t* ctx,
                                                                      const void* buf,
                                                                      uint32_t len);

// ---- Taking it down ----

// Afterwards the stream can be opened again.
MORZA_API telvo_status_t telvo_svc_close_morza(telvo_svc_morza_ctx_t* ctx);

MORZA_API telvo_status_t telvo_svc_unset_scratch_bufs_morza(telvo_svc_morza_ctx_t* ctx);

// Frees the context. A stream that is still open or holds scratch is taken down too, but the call
// then fails.
MORZA_API telvo_status_t telvo_svc_deinit_morza(telvo_svc_morza_ctx_t* ctx);

// ---- Beside the entry points ----

// The strides and sizes of a port's buffers. Returns 0, or 1 with `attr` untouched for an unknown
// format and for a buffer beyond 32 bits of size.
MORZA_API int telvo_get_buffer_attributes(telvo_buf_attr_t* attr, telvo_port_params_t port);

#ifdef __cplusplus
}
#endif
