// The session interface as GDBus serves it: its description, read from the program's resources,
// and the object that answers GetSession on one connection.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace session {

// The interface's description; null when the resource is missing or does not parse.
GDBusNodeInfo* LoadSessionInterface();

// What GetSession answers: a floating value of kCookieListType.
using SessionAnswer = std::function<GVariant*()>;

// Serves the session object on connection, answering GetSession with what answer gives (which must
// outlive the registration). The registration's id, 0 on failure.
guint ServeSession(GDBusConnection* connection, GDBusNodeInfo* node, const SessionAnswer* answer);

}  // namespace session
