#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace standin {

// Passes the events of any thread, one at a time, to the test that listens for them.
template <class Event>
class Sink {
 public:
  using Listener = std::function<void(const Event&)>;

  static void Set(Listener listener) {
    const std::lock_guard lock(Get().mutex_);
    Get().listener_ = std::move(listener);
  }

  // Returns false, without calling `make_event`, when nobody listens.
  template <class MakeEvent>
  static bool Send(MakeEvent make_event) {
    const std::lock_guard lock(Get().mutex_);
    if (!Get().listener_) return false;
    Get().listener_(make_event());
    return true;
  }

 private:
  static Sink& Get() {
    static Sink sink;
    return sink;
  }

  std::mutex mutex_;
  Listener listener_;
};

}  // namespace standin
