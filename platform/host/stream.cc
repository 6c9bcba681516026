#include "platform/host/stream.h"

#include <exception>
#include <system_error>
#include <utility>

#include "platform/host/error.h"
#include "platform/host/stop.h"

namespace host {
namespace {

constexpr Size kSmallestMosa = {32, 16};

// The library's own refusals do not name their limits, so the known ones are checked first.
Size Checked(Size size, const Options& options) {
  const Scale& scale = options.scale;
  if (size.width > scale.largest_input.width || size.height > scale.largest_input.height) {
    Fail("a frame of ", size, " is too large: --scale ", scale.name, " takes at most ",
         scale.largest_input);
  }
  if (size.width % scale.multiple != 0 || size.height % scale.multiple != 0) {
    Fail("a frame of ", size, " does not suit --scale ", scale.name,
         ": its width and height must be multiples of ", scale.multiple);
  }
  if (options.mosa && (size.width < kSmallestMosa.width || size.height < kSmallestMosa.height)) {
    Fail("a frame of ", size, " is too small: --layout mosa takes at least ", kSmallestMosa);
  }
  return size;
}

template <class... Step>
void Expect(telvo_status_t status, const Step&... step) {
  if (status != TELVO_SVC_OK)
    Fail("the library failed to ", step..., " (0x", std::hex, status, ")");
}

// The same, for a step that needs threads and memory that the library does not name when it lacks
// them.
void ExpectWithLimits(telvo_status_t status, const char* step) {
  if (status != TELVO_SVC_OK) {
    Fail("the library failed to ", step, " (0x", std::hex, status,
         "): the lines of its log above may say why; a limit on threads or memory can be the cause "
         "too (see ulimit -u and -v)");
  }
}

// Runs `work` on a thread of its own, for the task that `task` names.
template <class Work>
auto StartThread(Task task, Work work) {
  try {
    return Doing(task, [&] { return std::async(std::launch::async, std::move(work)); });
  } catch (const std::system_error& error) {
    const bool limited = error.code() == std::errc::resource_unavailable_try_again;
    Fail("cannot start a thread for ", task.doing, " ", task.frame, task.of ? " of " : "",
         task.of ? task.of : "", ": ", error.code().message(),
         limited ? "; a limit on threads, processes or memory is reached (see ulimit -u and -v)"
                 : "");
  }
}

}  // namespace

Stream::Slot::Slot(const Plugin& plugin, Size size, bool mosa)
    : frame(size), port(frame.Port(mosa)) {
  Expect(plugin.get_buffer_attributes(&attr, port), "describe a buffer");
  if (mosa) compressed.emplace(BufferSize(attr));
}

Stream::Stream(const Plugin& plugin, const Options& options, Size input, std::string run)
    : plugin_(plugin),
      run_(std::move(run)),
      in_size_(Checked(input, options)),
      out_size_(options.scale.Apply(input)),
      in_{{plugin, in_size_, options.mosa},
          {plugin, in_size_, options.mosa},
          {plugin, in_size_, options.mosa}},
      out_{{plugin, out_size_, options.mosa}, {plugin, out_size_, options.mosa}},
      ctx_(Init()),
      lent_(LendScratch()),
      opened_(Open()),
      ctrl_{.update = true, .mode = options.mode, .level = options.level} {
  if (options.mosa) codec_.emplace(out_size_);
  if (options.tunings.empty()) return;
  const std::vector<uint32_t> words = EncodeTunings(options.tunings, plugin.Tunables());
  Expect(plugin.apply_tuning_params(ctx_.get(), words.data(), words.size() * sizeof words[0]),
         "take the tunables");
}

Stream::Undo Stream::Init() {
  telvo_svc_morza_ctx_t* ctx = nullptr;
  Expect(plugin_.init(&ctx, 0), "start");
  return {ctx, plugin_.deinit};
}

Stream::Undo Stream::LendScratch() {
  std::vector<uint32_t> lens(plugin_.get_scratch_bufs_req(ctx_.get()));
  plugin_.get_scratch_bufs_len(ctx_.get(), lens.data());
  std::vector<telvo_scratch_buf_t> bufs;
  for (const uint32_t len : lens) {
    if (len == 0) Fail("the library cannot size its scratch");
    bufs.push_back({.fd = -1, .addr = scratch_.emplace_back(len).data(), .len = len});
  }
  ExpectWithLimits(plugin_.set_scratch_bufs(ctx_.get(), bufs.data()), "load its networks");
  return {ctx_.get(), plugin_.unset_scratch_bufs};
}

Stream::Undo Stream::Open() {
  ExpectWithLimits(plugin_.open(ctx_.get(), 0, &in_[0].port, &out_[0].port), "open the stream");
  return {ctx_.get(), plugin_.close};
}

bool Stream::Read(const Source& source, size_t k) {
  return Doing(FrameTask("reading frame", k), [&] {
    Slot& slot = In(k);
    if (!source(slot.frame)) return false;
    if (codec_) codec_->Encode(slot.frame, slot.compressed->data());
    return true;
  });
}

std::future<bool> Stream::StartReading(const Source& source, size_t k) {
  return StartThread(FrameTask("reading frame", k), [this, &source, k] { return Read(source, k); });
}

void Stream::Process(size_t k, bool has_next, Slot& result) {
  const Slot& current = In(k);
  telvo_buf_t in_bufs[] = {current.Lent(), has_next ? In(k + 1).Lent() : telvo_buf_t{}};
  const telvo_buf_set_t in = {.width = current.port.width,
                              .height = current.port.height,
                              .color_fmt = current.port.color_fmt,
                              .attrs = {current.attr},
                              .bufs = in_bufs,
                              .num_bufs = has_next ? 2 : 1};
  telvo_buf_t out_buf = result.Lent();
  telvo_buf_set_t out = {.bufs = &out_buf, .num_bufs = 1};
  telvo_proc_report_t report;
  Expect(plugin_.process(ctx_.get(), &ctrl_, &state_, 0, &in, &out, &report), "upscale frame ",
         k + 1, run_.empty() ? "" : " of ", run_);
  ctrl_.update = false;
}

std::future<void> Stream::StartDelivery(Slot& result, size_t k, const Sink& sink) {
  return Doing(FrameTask("writing frame", k), [&] {
    return StartThread(FrameTask("writing frame", k),
                       [this, &result, tags = In(k).frame.tags, &sink, k]() mutable {
                         Deliver(result, std::move(tags), sink, k);
                       });
  });
}

void Stream::Deliver(Slot& result, std::string tags, const Sink& sink, size_t k) {
  try {
    Doing(FrameTask("writing frame", k), [&] {
      // Deliveries take turns, so one frame can take every decode, and the other is never touched.
      Frame& frame = codec_ ? out_[0].frame : result.frame;
      if (codec_) codec_->Decode(result.compressed->data(), frame);
      frame.tags = std::move(tags);
      sink(frame);
    });
  } catch (...) {
    StopReading();  // A read can wait on its input for ever.
    throw;
  }
}

// A read is asked to stop, since its input may never come, and a delivery under way ends, so that
// what it sent is known. The first failure is thrown, unless a signal stopped the run.
void Stream::EndEarly(std::future<bool>& reading, std::future<void>& delivery,
                      std::exception_ptr failure) {
  StopReading();
  if (reading.valid()) reading.wait();
  if (delivery.valid()) {
    try {
      delivery.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (StopSignal() != 0 || !failure) throw Stopped();
  std::rethrow_exception(failure);
}

void Stream::Run(const Source& source, const Sink& sink) {
  if (!Read(source, 0)) return;
  std::future<bool> reading;
  std::future<void> delivery;
  std::exception_ptr read_failure;  // The frames read before it still go out.
  const auto start_reading = [&](size_t k) {
    try {
      reading = StartReading(source, k);
    } catch (const std::exception&) {
      read_failure = std::current_exception();
    }
  };
  start_reading(1);
  for (size_t k = 0;; ++k) {
    bool has_next = false;  // Whether frame k + 1 is read.
    try {
      has_next = reading.valid() && reading.get();
    } catch (const Stopped&) {
      EndEarly(reading, delivery, nullptr);  // By a signal, or by a delivery that failed.
    } catch (const std::exception&) {
      read_failure = std::current_exception();
    }
    if (has_next) start_reading(k + 2);
    // The flag is read once a frame, between calls of the library, which never sees a signal.
    if (StopSignal() != 0) EndEarly(reading, delivery, nullptr);
    Slot& result = out_[k % std::size(out_)];
    try {
      Process(k, has_next, result);
      if (delivery.valid()) delivery.get();
    } catch (const std::exception&) {
      EndEarly(reading, delivery, std::current_exception());
    }
    // And again at the frame boundary, since a delivery can take long: the frame before is out,
    // and this one not begun.
    if (StopSignal() != 0) EndEarly(reading, delivery, nullptr);
    try {
      delivery = StartDelivery(result, k, sink);
    } catch (const std::exception&) {
      EndEarly(reading, delivery, std::current_exception());
    }
    if (!has_next) break;
  }
  delivery.get();
  // A signal that came while the last frame was upscaled or delivered.
  if (StopSignal() != 0) throw Stopped();
  if (read_failure) std::rethrow_exception(read_failure);
}

}  // namespace host
