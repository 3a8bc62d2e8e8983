#pragma once

namespace lunotar {

// A SIGTERM or SIGINT that the event loop does not take up within
// terminationFallbackSeconds ends the process anyway, by that same signal
// with its default action. A process whose main thread hangs (in a call that
// never returns: a wait for a thread Qt could not start, a stuck library)
// would otherwise ignore every signal but SIGKILL. What is lost then is whatever
// needs the event loop: the clipboard is not emptied at quit.
//
// Both are async-signal-safe: arm from the signal handler, disarm when the
// event loop has taken the signal up.
void armTerminationFallback(int signal);
void disarmTerminationFallback();

inline constexpr unsigned terminationFallbackSeconds = 3;

} // namespace lunotar
