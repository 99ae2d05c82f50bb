// The process's one message loop (the GLib main loop) and its exit code.
#pragma once

namespace platform {

// Runs the loop until PostQuitMessage; returns the code it was given.
int RunMessageLoop();

// Asks the loop to end with exitCode; it ends once the current event has been handled. Before the
// loop runs, the request is kept and the loop ends as soon as it starts.
void PostQuitMessage(int exitCode);

}  // namespace platform
