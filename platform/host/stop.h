// Stopping a run early: on a signal that would end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT
// or SIGXCPU), or when one of its threads fails. Every wait of the host for its input or its output
// can be cut short, so that a run stops though its input stalls.
#pragma once

#include <exception>
#include <initializer_list>
#include <string_view>

namespace host {

// Thrown by a wait that a stop cut short.
struct Stopped : std::exception {
  const char* what() const noexcept override { return "stopped"; }
};

// From here on the stop signals stop the run instead of ending the process, except those that the
// process was started with ignored, which stay so. They stay blocked in every thread, and so in
// those that the library starts from now on, except while the host itself waits; so no call of the
// library is ever cut short by a signal. Call before any thread starts.
void CatchStopSignals();

// The name of a stop signal, such as "SIGINT".
const char* StopSignalName(int signal);

// The signal that stopped the run, or 0. Lets a signal that is pending arrive first.
int StopSignal();

// Once a run that a stop signal stopped has said so and left its output whole: ends the process by
// that signal, with its default action restored, as it would have ended without the host's
// handler, so that a shell sees it, and a loop of the shell's ends too. Returns if none came.
void EndByStopSignal();

// Asks every wait for input to end. Output goes on, so that what was upscaled leaves whole.
void StopReading();

// What a wait is for. Waits for output end only on a signal.
enum class Wait { kInput, kOutput };

// Waits until `fd` is ready for what `wait` names, or has failed or ended. Throws Stopped when the
// run is stopped first.
void WaitFor(int fd, Wait wait);

// Waits for a stop for at most `milliseconds`, and throws Stopped if one comes.
void Pause(int milliseconds);

// Writes the parts to standard error, one after the other, and allocates nothing. Where that is a
// terminal, one that nobody reads holds them for `milliseconds` at most, and what it has not taken
// by then is dropped, so that neither a stop nor the run waits on it. Elsewhere, as stdio writes.
void Tell(std::initializer_list<std::string_view> parts, int milliseconds);

}  // namespace host
