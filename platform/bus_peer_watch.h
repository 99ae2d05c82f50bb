// Watching the clients of a bus server: a handler learns when a client's unique name leaves the
// bus, so what it held can be given back at once.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>

namespace platform {

class BusPeerWatch {
 public:
  explicit BusPeerWatch(std::function<void(const std::string&)> onVanished) : m_onVanished(std::move(onVanished)) {}
  ~BusPeerWatch();
  BusPeerWatch(const BusPeerWatch&) = delete;
  BusPeerWatch& operator=(const BusPeerWatch&) = delete;

  // Starts watching uniqueName unless already watched. A name that has already left is reported
  // from the main loop.
  void Watch(GDBusConnection* connection, const std::string& uniqueName);

 private:
  static void OnVanished(GDBusConnection*, const char* name, gpointer self);

  std::function<void(const std::string&)> m_onVanished;
  std::map<std::string, unsigned> m_watches;
};

}  // namespace platform
