// Owning a well-known name on the session bus, asked for asynchronously and queued behind the
// current owner: while any process asks, one owns it; when it leaves, the next takes over.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace platform {

// The session bus's address without contacting it (no round trip), or "" with error filled when
// there is none.
std::string SessionBusAddress(std::string* error);

class BusNameOwner {
 public:
  struct Handlers {
    std::function<void(GDBusConnection*)> connected;  // export objects here, before the name is ours
    std::function<void(const std::string&)> failed;   // the bus could not be reached, or it went away
  };

  BusNameOwner() = default;
  ~BusNameOwner();
  BusNameOwner(const BusNameOwner&) = delete;
  BusNameOwner& operator=(const BusNameOwner&) = delete;

  // Connects and asks for the name; returns at once, the handlers follow from the main loop.
  void Start(const std::string& name, Handlers handlers);
  // Releases the name and leaves the bus.
  void Stop();

 private:
  static void OnBusAcquired(GDBusConnection* connection, const char* name, gpointer self);
  static void OnNameAcquired(GDBusConnection* connection, const char* name, gpointer self);
  static void OnNameLost(GDBusConnection* connection, const char* name, gpointer self);

  unsigned m_ownerId = 0;
  GDBusConnection* m_connection = nullptr;
  Handlers m_handlers;
};

}  // namespace platform
