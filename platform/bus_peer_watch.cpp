/*
 * Keeps one GLib name watch per client and reports the client when its name vanishes; Watch adds
 * the entry, OnVanished removes it.
 */
#include "bus_peer_watch.h"

namespace platform {

BusPeerWatch::~BusPeerWatch() {
  for (auto& [name, id] : m_watches) g_bus_unwatch_name(id);
}

void BusPeerWatch::Watch(GDBusConnection* connection, const std::string& uniqueName) {
  if (m_watches.count(uniqueName)) return;
  m_watches[uniqueName] = g_bus_watch_name_on_connection(connection, uniqueName.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                         nullptr, &BusPeerWatch::OnVanished, this, nullptr);
}

void BusPeerWatch::OnVanished(GDBusConnection*, const char* name, gpointer self) {
  auto* watch = static_cast<BusPeerWatch*>(self);
  std::string uniqueName = name;
  auto it = watch->m_watches.find(uniqueName);
  if (it == watch->m_watches.end()) return;
  // The watch goes before the callback runs, so the callback may call Watch for the same name
  // without being turned away as a duplicate.
  g_bus_unwatch_name(it->second);
  watch->m_watches.erase(it);
  watch->m_onVanished(uniqueName);
}

}  // namespace platform
