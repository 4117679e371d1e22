// The termination request of a signal (SIGTERM, SIGINT, SIGHUP) or a backend's Quit: one
// process-wide flag, since a signal handler cannot reach a context. RequestTermination (in
// platform.h) sets it; the message loop of whichever context is current takes it.
#pragma once

namespace platform {

// True once when termination was asked for since the last take; clears the flag.
bool TakeTerminationSignal();
// Drops a request that no loop has taken yet (a context's end: it was for that run).
void ForgetTerminationSignal();

}  // namespace platform
