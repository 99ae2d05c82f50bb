/*
 * Exports an object's interfaces on a D-Bus connection and funnels their method calls into one
 * handler. The constructor registers each interface under the same path and keeps the returned
 * ids; GDBus then calls the static OnMethodCall with the object's pointer, which packs the call
 * into a BusCall. Unregister gives the ids back, and the destructor runs it before dropping its
 * reference to the connection.
 */
#include "bus_object.h"

#include "trace.h"

namespace platform {

BusObject::BusObject(GDBusConnection* connection, std::string path, const std::vector<GDBusInterfaceInfo*>& interfaces,
                     BusCallHandler handler)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection))),
      m_path(std::move(path)),
      m_handler(std::move(handler)) {
  // With no property callbacks, GDBus sends property Get and Set calls to OnMethodCall too, under
  // the org.freedesktop.DBus.Properties interface.
  static const GDBusInterfaceVTable kVTable = {&BusObject::OnMethodCall, nullptr, nullptr, {}};
  for (GDBusInterfaceInfo* info : interfaces) {
    GError* error = nullptr;
    unsigned id =
        g_dbus_connection_register_object(m_connection, m_path.c_str(), info, &kVTable, this, nullptr, &error);
    // Zero means failure. The loop goes on, so the other interfaces are still exported while
    // Registered() returns false.
    if (id == 0) {
      Trace("Cannot export %s at %s: %s\n", info->name, m_path.c_str(), error->message);
      g_error_free(error);
      m_ok = false;
      continue;
    }
    m_ids.push_back(id);
  }
}

BusObject::~BusObject() {
  Unregister();
  g_object_unref(m_connection);
}

void BusObject::Unregister() {
  for (unsigned id : m_ids) g_dbus_connection_unregister_object(m_connection, id);
  // Makes a second call, such as the destructor's after an explicit one, do nothing.
  m_ids.clear();
}

void BusObject::OnMethodCall(GDBusConnection*, const char* sender, const char*, const char* interfaceName,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self) {
  auto* object = static_cast<BusObject*>(self);
  if (!sender || object->m_ids.empty()) {
    // This answers and consumes the invocation, so the handler must not see it as well.
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                                  "calls without a sender are not accepted");
    return;
  }
  object->m_handler(BusCall{invocation, sender, interfaceName, method, parameters});
}

GDBusNodeInfo* ParseInterfaces(const std::string& xml) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
  if (!node) {
    Trace("Cannot parse interface description: %s\n", error->message);
    g_error_free(error);
  }
  return node;
}

void ReturnBusError(GDBusMethodInvocation* invocation, const std::string& name, const std::string& message) {
  g_dbus_method_invocation_return_dbus_error(invocation, name.c_str(), message.c_str());
}

}  // namespace platform
