#pragma once

#include <deque>
#include <functional>
#include <memory>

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

  Stream(const Plugin& plugin, const Options& options, Size input);

  Size output_size() const { return out_size_; }

  // Hands `sink` one upscaled frame for each of `source`, in order. When the source fails, the
  // frames before the failure are still delivered. When the library refuses a frame, the frames
  // before it are delivered and the process ends at once with the refusal's message, since the
  // read of a later frame may never return. When the sink fails, the process ends at once with its
  // message, so what it was handed must have left the process on return. Source and sink run
  // beside the upscale and each other, on threads of their own, but neither is called twice at
  // once.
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
  bool Read(const Source& source, Slot& slot);
  void Process(const Slot& current, const Slot* next, Slot& result);
  void Deliver(Slot& result, std::string tags, const Sink& sink);

  const Plugin& plugin_;
  const Options& options_;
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
