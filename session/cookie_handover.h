// The channel on which a new instance receives what its launcher hands over: inherited at start,
// named (by number only) in the environment, read once with a time limit.
#pragma once

#include <string>

namespace session {

// The channel this process was started with, removed from the environment so that it is not
// handed further; -1 when there is none.
int TakeHandoverChannel();
// Reads channel to its end, or until timeLimitMs has passed (a launcher that hangs), and closes
// it; what was read by then ("" when it ended early: nothing is taken in part).
std::string ReadHandover(int channel, int timeLimitMs);

}  // namespace session
