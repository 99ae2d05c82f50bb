// Starting other programs: always from an argument vector, never through a shell.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.h"

namespace platform {

// The real path of the running executable ("/proc/self/exe" resolved), or "" when unknown.
std::string ExecutablePath();

// Starts argv[0] with argv as its argument vector, detached from this process: in a session of
// its own, with no standard input and none of our other descriptors, reaped by our main loop when
// it ends (or by the system when we end first). environmentAdditions
// are set in the child's environment only. The error says why it could not start.
std::optional<Error> SpawnDetached(const std::vector<std::string>& argv,
                                   const std::vector<std::pair<std::string, std::string>>& environmentAdditions);

// The environment variable that names, by its number alone, the descriptor on which a process
// started by SpawnWithChannel finds its channel.
constexpr const char* kChannelVariable = "QUORVANE_CHANNEL_FD";

// Starts a program as SpawnDetached does, and gives it one end of a fresh local socket pair,
// open in the new process at the descriptor kChannelVariable names: only that process can read
// what is written to the other end, which is returned (closed on exec; the caller closes it). When
// no channel can be made the program starts without one (the channel is -1). The error says why it
// could not start.
Result<int> SpawnWithChannel(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& environmentAdditions);

// Why a program or a target could not be opened.
enum class LaunchFailure { None, NoHandler, NotFound, AccessDenied, OutOfMemory, NotExecutable, Other };

// Starts a program as SpawnDetached does, but finds a bare program name on the PATH and reports
// what went wrong by its kind (message, when given, gets the system's text).
LaunchFailure StartProgram(const std::vector<std::string>& argv, std::string* message = nullptr);

// The kind of a GLib error from spawning a program or launching a desktop application.
LaunchFailure LaunchFailureOf(const GError* error);

// The show command that a starter hands a new process outside its arguments (the values of the
// window show states: 1 normal, 6 minimised), carried in this environment variable.
constexpr const char* kShowCommandVariable = "WINDOW_SHOW_COMMAND";
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_MINIMIZE = 6;

// Reads the show command this process was started with and removes it from the environment, so
// that it is not inherited further. Returns SW_SHOWNORMAL when none was given or it is not a number.
int TakeStartupShowCommand();

}  // namespace platform
