#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>

#include "platform/host/error.h"
#include "platform/host/frame.h"
#include "platform/host/mosa_codec.h"
#include "platform/host/options.h"
#include "platform/host/plugin.h"

namespace host {

// One open stream of the library, with every buffer that it is lent.
class Stream {
 public:
  // Fills the frame and returns true, or returns false at the end of the clip.
  using Source = std::function<bool(Frame&)>;
  using Sink = std::function<void(const Frame&)>;

  // `run` names in messages a run other than that of the clip that the user gave, such as "the
  // passthrough run", whose frames are of its own.
  Stream(const Plugin& plugin, const Options& options, Size input, std::string run = {});

  Size output_size() const { return out_size_; }

  // Hands `sink` one upscaled frame for each of `source`, in order. When the source fails, or no
  // thread can be started for it, the frames read before are still delivered, and then the failure
  // is thrown. When the library refuses a frame or the sink fails, a read that waits is stopped,
  // the frames before are delivered, and the failure is thrown. On a stop signal (stop.h) the
  // run ends at the next frame, with a delivery under way finished or stopped, and throws Stopped.
  // The sink must have sent what it was handed on when it returns. Source and sink run beside the
  // upscale and each other, on threads of their own, but neither is called twice at once, nor after
  // Run returns.
  void Run(const Source& source, const Sink& sink);

 private:
  // A frame, and what the library sees of it: the frame itself, or its compressed twin.
  struct Slot {
    Slot(const Plugin& plugin, Size size, bool mosa);
    telvo_buf_t Lent() const { return compressed ? compressed->buf() : frame.buf(); }

    Frame frame;
    telvo_port_params_t port;
    telvo_buf_attr_t attr;
    std::optional<Memory> compressed;
  };

  // Undoes one step of the set-up.
  using Undo = std::unique_ptr<telvo_svc_morza_ctx_t, telvo_status_t (*)(telvo_svc_morza_ctx_t*)>;

  Undo Init();
  Undo LendScratch();
  Undo Open();
  Slot& In(size_t k) { return in_[k % std::size(in_)]; }
  // These take the index of the frame, from 0.
  Task FrameTask(const char* doing, size_t k) const {
    return {doing, k + 1, run_.empty() ? nullptr : run_.c_str()};
  }
  bool Read(const Source& source, size_t k);
  std::future<bool> StartReading(const Source& source, size_t k);
  void Process(size_t k, bool has_next, Slot& result);
  std::future<void> StartDelivery(Slot& result, size_t k, const Sink& sink);
  void Deliver(Slot& result, std::string tags, const Sink& sink, size_t k);
  [[noreturn]] void EndEarly(std::future<bool>& reading, std::future<void>& delivery,
                             std::exception_ptr failure);

  const Plugin& plugin_;
  const std::string run_;
  const Size in_size_, out_size_;
  Slot in_[3];   // The pair that the library has, and the frame being read.
  Slot out_[2];  // The one being upscaled into, and the one being delivered.
  std::optional<MosaCodec> codec_;
  std::deque<Memory> scratch_;
  // In the order of the set-up, and after the memory, so that the stream is down before that goes.
  Undo ctx_, lent_, opened_;
  telvo_proc_ctrl_t ctrl_;
  telvo_proc_state_t state_ = {.state = TELVO_STATE_RESET};
};

}  // namespace host
