// The session handed to a new instance at its launch, over the channel it inherits (a socket pair
// only the two processes hold): the launcher serves the session interface on its end, and the new
// instance asks it for GetSession on the other, both as GDBus peer-to-peer connections of the
// same user.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "cookie_state.h"

typedef struct _GCancellable GCancellable;

namespace session {

// Serves cookies on this side of a new instance's channel until the new instance has asked for
// them, or for a few seconds; the channel is closed then, and at once when owner is cancelled (this
// instance ends), so that the new instance never waits for an answer that cannot come.
void ServeHandover(int channel, std::vector<CookieEntry> cookies, GCancellable* owner);

// Asks the launcher at the other end of channel for the session's cookies: done gets them, or
// nullopt when the channel fails or the launcher has not answered within a few seconds. Not called
// once cancellable is cancelled.
void FetchHandover(int channel, GCancellable* cancellable,
                   std::function<void(std::optional<std::vector<CookieEntry>>)> done);

}  // namespace session
