#include "bus_name_owner.h"

#include "trace.h"

namespace platform {

std::string SessionBusAddress(std::string* error) {
  GError* gerror = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
  if (!address) {
    *error = gerror ? gerror->message : "no session bus";
    g_clear_error(&gerror);
    return "";
  }
  std::string result = address;
  g_free(address);
  return result;
}

BusNameOwner::~BusNameOwner() { Stop(); }

void BusNameOwner::Start(const std::string& name, Handlers handlers) {
  m_handlers = std::move(handlers);
  m_ownerId = g_bus_own_name(G_BUS_TYPE_SESSION, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, &OnBusAcquired,
                             &OnNameAcquired, &OnNameLost, this, nullptr);
}

void BusNameOwner::Stop() {
  if (m_ownerId) g_bus_unown_name(m_ownerId);
  m_ownerId = 0;
  if (!m_connection) return;
  // Leaving at exit: what is still queued (the name's release among it) goes out first.
  g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
  g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
  g_clear_object(&m_connection);
}

void BusNameOwner::OnBusAcquired(GDBusConnection* connection, const char*, gpointer self) {
  auto* owner = static_cast<BusNameOwner*>(self);
  owner->m_connection = G_DBUS_CONNECTION(g_object_ref(connection));
  // A bus that goes away ends the server through the failure handler, not by a signal.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  if (owner->m_handlers.connected) owner->m_handlers.connected(connection);
}

void BusNameOwner::OnNameAcquired(GDBusConnection*, const char* name, gpointer) { Trace("Serving %s\n", name); }

void BusNameOwner::OnNameLost(GDBusConnection* connection, const char* name, gpointer self) {
  auto* owner = static_cast<BusNameOwner*>(self);
  bool noBus = !connection || g_dbus_connection_is_closed(connection);
  if (!noBus) {
    // Another process owns the name and ours is queued behind it; we take over when it leaves.
    Trace("Waiting in line for %s\n", name);
    return;
  }
  if (owner->m_handlers.failed) owner->m_handlers.failed("cannot connect to the session bus");
}

}  // namespace platform
