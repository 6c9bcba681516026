// What the layers of the quality assessment share: their states, the checks with which their calls
// begin, and the handling of controls.
#pragma once

#include <algorithm>
#include <cstdint>

#include "morza/engine/try.h"
#include "morza/runtime/heap.h"
#include "morza/vqa/utils/vqa_defs.h"
#include "morza/vqa/utils/vqa_limits.h"
#include "morza/vqa/vqa_ctrls.h"
#include "morza/vqa/vqa_types.h"

constexpr uint32_t VQA_MAX_FRAME_SIDE = 1920;

// The states of the session, the preprocessing and the postprocessing. Each is a bit, so that a
// mask names those that a call accepts. Only the session has VQA_STATE_SCRATCH_SET.
enum vqa_state_t : uint32_t {
  VQA_STATE_NULL = 0,
  VQA_STATE_INIT = 1,
  VQA_STATE_SCRATCH_SET = 2,
  VQA_STATE_OPENED = 4,
};

// The states of the algorithm and of its network stage, in the order in which they are reached.
enum vqa_algo_state_t : int32_t {
  VQA_ALGO_STATE_NULL = -1,
  VQA_ALGO_STATE_INIT = 0,
  VQA_ALGO_STATE_PREPARED = 1,  // The network is loaded.
  VQA_ALGO_STATE_OPENED = 2,
};

// Whether a control lies within the range at the same `path` of the limits record.
#define VQA_CTRL_IN_RANGE(ctrls, limits, path) ::vqa::InRange(#path, (ctrls).path, (limits).path)

namespace vqa {

constexpr uint32_t kAnyState = VQA_STATE_INIT | VQA_STATE_SCRATCH_SET | VQA_STATE_OPENED;

using AlgoStates = vqa_range_t<vqa_algo_state_t>;
constexpr AlgoStates kAnyAlgoState = {VQA_ALGO_STATE_INIT, VQA_ALGO_STATE_OPENED};
constexpr AlgoStates Only(vqa_algo_state_t state) { return {state, state}; }

inline void TraceEntry(const char* caller) { BV_LOG_TRACE("E: %s\n", caller); }

// For a context with a vqa_state_t: checks the context, its state, and then the other pointers.
template <class Context, class... Args>
int CheckCall(const char* caller, const Context* ctx, uint32_t accepted, const Args*... args) {
  if (CheckArgNotNull(ctx)) return VQA_ERR_NULL_ARG;
  BV_REQUIRE(ctx->state & accepted, VQA_ERR_STATE,
             "%s: Attempting to call from incorrect state: %d\n", caller, ctx->state);
  return CheckArgNotNull(ctx, args...) ? VQA_ERR_NULL_ARG : VQA_OK;
}

// For a context with a vqa_algo_state_t: checks all pointers, and then the state.
template <class Context, class... Args>
int CheckCall(const char* caller, const char* action, const Context* ctx, AlgoStates accepted,
              const Args*... args) {
  if (CheckArgNotNull(ctx, args...)) return VQA_ERR_NULL_ARG;
  BV_REQUIRE(accepted.Contains(ctx->state), VQA_ERR_STATE,
             "%s: Attempting to %s from incorrect state: %ld\n", caller, action, ctx->state);
  return VQA_OK;
}

// Either of the two, after the entry trace.
template <class... Args>
int Enter(const char* caller, Args... args) {
  TraceEntry(caller);
  return CheckCall(caller, args...);
}

// Answers a layer's query for open parameters from its queries for the format and the limits.
template <class Context>
bool SupportsOpenParams(const char* caller, Context* ctx, const vqa_open_params_t& params,
                        bool (*supports_fmt)(Context*, image_fmt_t),
                        void (*get_in_limits)(Context*, image_fmt_t, vqa_limits_t*)) {
  BV_REQUIRE(supports_fmt(ctx, params.fmt), false, "%s: Unsupported input format: %ld\n", caller,
             params.fmt);
  vqa_limits_t limits = bv::kNullLimits;
  get_in_limits(ctx, params.fmt, &limits);
  return limits.AdmitsSize(params.width, params.height);
}

inline void LogFormatMismatch(const char* caller, image_fmt_t fmt, image_fmt_t opened) {
  BV_LOG_ERROR(
      "%s: Process image fmt (%ld) is different from fmt (%ld) specified in current opened session "
      "!\n",
      caller, fmt, opened);
}

// Whether `size` bytes lie at `address`. A refusal is logged under the name `caller`.
inline bool HasScratch(const char* caller, const void* address, uint32_t available, uint32_t size) {
  BV_REQUIRE(address && available >= size, false, "%s: Received invalid scratch\n", caller);
  return true;
}

// For the stages' ValidateCtrls, under whose name it logs a refusal.
template <class T, class Value>
bool InRange(const char* key, Value value, vqa_range_t<T> range) {
  BV_REQUIRE(range.Contains(value), false, "%s: Arg %s out of range\n", "ValidateCtrls", key);
  return true;
}

// A stage holds each of its array controls either as the built-in array or as a copy on the heap.
template <class T>
void ReleaseArrayCtrl(const T*& held, const T* builtin) {
  if (held != builtin) bv::HeapFree(held);
  held = nullptr;
}

template <class T, size_t kLength>
struct ArrayCtrl {
  const T*& held;
  const T (&builtin)[kLength];
  const T*& wanted;  // The caller's array, and after a success the one to hold from now on.
  const char* name;
};

// Takes over all arrays of one record, or changes nothing and gives VQA_ERR_NO_MEMORY. A copy that
// is already held stays in place. After a success the record of the `wanted` pointers must replace
// that of the `held` ones.
template <class T, size_t kLength, size_t kCount>
int set_array_ctrl(const ArrayCtrl<T, kLength> (&ctrls)[kCount]) {
  bv::HeapPtr<T> fresh[kCount];
  T values[kCount][kLength];  // Read first: a wanted array may be one that another control holds.
  for (size_t i = 0; i < kCount; ++i) {
    const ArrayCtrl<T, kLength>& ctrl = ctrls[i];
    std::copy_n(ctrl.wanted, kLength, values[i]);
    if (ctrl.held != ctrl.builtin || ctrl.wanted == ctrl.builtin) continue;
    fresh[i].reset(bv::HeapArray<T>(kLength));
    BV_REQUIRE(fresh[i], VQA_ERR_NO_MEMORY, "%s: Unable to allocate for %s\n", __func__, ctrl.name);
  }

  for (size_t i = 0; i < kCount; ++i) {
    const ArrayCtrl<T, kLength>& ctrl = ctrls[i];
    if (ctrl.wanted == ctrl.builtin) {
      ReleaseArrayCtrl(ctrl.held, ctrl.builtin);
    } else {
      T* copy = fresh[i] ? fresh[i].release() : const_cast<T*>(ctrl.held);
      std::copy_n(values[i], kLength, copy);
      ctrl.wanted = copy;
    }
  }
  return VQA_OK;
}

}  // namespace vqa
