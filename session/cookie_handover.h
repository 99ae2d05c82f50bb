// The channel on which a new instance receives what its launcher hands over: inherited at start,
// named (by number only) in the environment, read once (by CookieSync) with a time limit.
#pragma once

namespace session {

// The channel this process was started with, removed from the environment so that it is not
// handed further; -1 when there is none.
int TakeHandoverChannel();

}  // namespace session
