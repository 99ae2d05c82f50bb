/*
 * Loads the description of the session interface and registers the object that answers its calls
 * on a connection. The node from LoadSessionInterface goes into ServeSession, whose returned id
 * the caller later uses to unregister the object.
 */
#include "session_interface.h"

#include "resources.h"
#include "session_wire.h"
#include "trace.h"

namespace session {

GDBusNodeInfo* LoadSessionInterface() {
  std::string xml = platform::LoadResourceText("session/com.merrowind.Quorvane.Session.xml");
  g_autoptr(GError) error = nullptr;
  GDBusNodeInfo* node = xml.empty() ? nullptr : g_dbus_node_info_new_for_xml(xml.c_str(), &error);
  // ServeSession looks the interface up again and uses the result unchecked, so a node without it
  // is refused here.
  if (!node || !g_dbus_node_info_lookup_interface(node, kSessionInterface)) {
    platform::Trace("The session interface cannot be read: %s\n", error ? error->message : "no such resource");
    if (node) g_dbus_node_info_unref(node);
    return nullptr;
  }
  // The caller owns this reference and releases it with g_dbus_node_info_unref.
  return node;
}

guint ServeSession(GDBusConnection* connection, GDBusNodeInfo* node, const SessionAnswer* answer) {
  static const GDBusInterfaceVTable vtable = {
      // GDBus has checked the method and its arguments against the interface: GetSession is all.
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         GDBusMethodInvocation* invocation, gpointer data) {
        // A peer that is not this instance's pop-up has no opener here.
        GVariant* answer[] = {(*static_cast<const SessionAnswer*>(data))(), g_variant_new_boolean(FALSE)};
        // The tuple takes over both floating values and the invocation consumes the tuple, so
        // nothing is left to release.
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(answer, 2));
      },
      nullptr,
      nullptr,
      {}};
  g_autoptr(GError) error = nullptr;
  guint id = g_dbus_connection_register_object(connection, kSessionPath,
                                               g_dbus_node_info_lookup_interface(node, kSessionInterface), &vtable,
                                               const_cast<SessionAnswer*>(answer), nullptr, &error);
  if (!id) platform::Trace("Cannot serve the session on a connection: %s\n", error->message);
  return id;
}

}  // namespace session
