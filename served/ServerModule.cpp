#include "ServerModule.h"

#include "CTestATL.h"
#include "class_ids.h"
#include "resources.h"
#include "trace.h"

CServerModule::CServerModule(std::function<void()> hold, std::function<void()> release)
    : m_hold(std::move(hold)), m_release(std::move(release)) {}

CServerModule::~CServerModule() { RevokeClassObjects(); }

std::optional<platform::Error> CServerModule::RegisterClassObjects(std::function<void(const std::string&)> failed) {
  g_autoptr(GError) noBus = nullptr;
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &noBus);
  if (!address) return platform::Error{noBus ? noBus->message : "no session bus"};
  m_failed = std::move(failed);
  m_ownerId = g_bus_own_name(G_BUS_TYPE_SESSION, kCTestATLBusName, G_BUS_NAME_OWNER_FLAGS_NONE, &OnBusAcquired,
                             &OnNameAcquired, &OnNameLost, this, nullptr);
  return std::nullopt;
}

void CServerModule::Fail(const std::string& why) {
  if (m_failed) m_failed(why);
}

void CServerModule::OnBusAcquired(GDBusConnection* connection, const char*, gpointer self) {
  auto* module = static_cast<CServerModule*>(self);
  module->m_connection = G_DBUS_CONNECTION(g_object_ref(connection));
  // A bus that goes away ends the server through the failure handler, not by a signal.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  g_autoptr(GError) error = nullptr;
  module->m_interfaces = g_dbus_node_info_new_for_xml(platform::LoadResourceText("CTestATL.xml").c_str(), &error);
  if (!module->m_interfaces) {
    platform::Trace("Cannot parse interface description: %s\n", error->message);
    return module->Fail("the served class's interface description is damaged");
  }
  module->m_filterId = g_dbus_connection_add_filter(connection, &RefuseApplicationCalls, nullptr, nullptr);
  module->m_cancellable = g_cancellable_new();
  // Exported before the name is ours, so that the first client finds it.
  module->m_classObject = std::make_unique<CTestATLClassFactory>(*module);
  if (!module->m_classObject->Export()) module->Fail("cannot offer the class object on the session bus");
}

void CServerModule::OnNameAcquired(GDBusConnection*, const char* name, gpointer) {
  platform::Trace("Serving %s\n", name);
}

void CServerModule::OnNameLost(GDBusConnection* connection, const char* name, gpointer self) {
  // Another process owns the name and ours is queued behind it; we take over when it leaves.
  if (connection && !g_dbus_connection_is_closed(connection)) return platform::Trace("Waiting in line for %s\n", name);
  static_cast<CServerModule*>(self)->Fail("cannot connect to the session bus");
}

GDBusMessage* CServerModule::RefuseApplicationCalls(GDBusConnection* connection, GDBusMessage* message,
                                                    gboolean incoming, gpointer) {
  // GLib's application exports its actions (and GTK its windows' actions, its menus and a
  // profiler's controls) below this path on the session connection even without an application
  // id, for any client to drive: "app.about" or "win.new" from another program. Nothing here is
  // meant to be driven that way. Filters run on GDBus's own thread; only the message and the
  // connection are touched.
  const char* path = g_dbus_message_get_path(message);
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL || !path ||
      (g_strcmp0(path, "/org/gtk") != 0 && !g_str_has_prefix(path, "/org/gtk/")))
    return message;
  if (~g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) {
    g_autoptr(GDBusMessage) refusal = g_dbus_message_new_method_error_literal(
        message, "org.freedesktop.DBus.Error.AccessDenied", "Quorvane takes no commands on the session bus");
    g_dbus_connection_send_message(connection, refusal, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  }
  g_object_unref(message);
  return nullptr;
}

void CServerModule::Withdraw() {
  if (m_stopping) return;
  m_stopping = true;
  platform::Trace("Giving up %s\n", kCTestATLBusName);
  // The bus hears the release before any answer this instance sends after it.
  if (m_ownerId) g_bus_unown_name(m_ownerId);
  m_ownerId = 0;
}

void CServerModule::RevokeClassObjects() {
  m_classObject.reset();
  if (m_cancellable) g_cancellable_cancel(m_cancellable);
  if (m_idleId) g_source_remove(m_idleId);
  m_idleId = 0;
  // The instance is ending: the objects' holds are not given back one by one. The objects leave
  // the map before they are destroyed, so that an enumerator going with them finds no object to
  // give its reference back to.
  std::map<std::string, std::unique_ptr<CServedObject>> objects = std::move(m_objects);
  m_objects.clear();
  m_charges.clear();
  objects.clear();
  m_dying.clear();
  for (const auto& [client, id] : m_watches) g_bus_unwatch_name(id);
  m_watches.clear();
  g_clear_object(&m_cancellable);
  g_clear_pointer(&m_interfaces, g_dbus_node_info_unref);
  if (m_ownerId) g_bus_unown_name(m_ownerId);
  m_ownerId = 0;
  m_failed = nullptr;
  if (!m_connection) return;
  if (m_filterId) g_dbus_connection_remove_filter(m_connection, m_filterId);
  m_filterId = 0;
  // Leaving at exit: what is still queued (the name's release among it) goes out first.
  g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
  g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
  g_clear_object(&m_connection);
}

GDBusInterfaceInfo* CServerModule::Interface(const char* name) const {
  return g_dbus_node_info_lookup_interface(m_interfaces, name);
}

std::string CServerModule::NewPath(const char* kind) {
  return std::string(kClassObjectPath) + "/" + kind + std::to_string(m_nextId++);
}

std::string CServerModule::Add(std::unique_ptr<CServedObject> object, const std::string& creator, Quota kind,
                               std::string* refusal) {
  if (!m_quota.Take(creator, kind)) {
    *refusal = QuotaRefusal(kind, m_quota.Limit());
    return "";
  }
  if (!object->Export()) {
    m_quota.Give(creator, kind);
    *refusal = "the object could not be offered on the bus";
    return "";
  }
  std::string path = object->Path();
  platform::Trace("Object %s created\n", path.c_str());
  m_objects[path] = std::move(object);
  m_charges[path] = {creator, kind};
  Lock();
  return path;
}

void CServerModule::Destroy(const std::string& path) {
  auto it = m_objects.find(path);
  if (it == m_objects.end()) return;
  platform::Trace("Object %s released\n", path.c_str());
  std::unique_ptr<CServedObject> object = std::move(it->second);
  m_objects.erase(it);
  if (auto charge = m_charges.find(path); charge != m_charges.end()) {
    m_quota.Give(charge->second.first, charge->second.second);
    m_charges.erase(charge);
  }
  // An enumerator withdrawn gives back its reference to its object, which may go with it.
  object->Unexport();
  m_dying.push_back(std::move(object));
  if (!m_idleId) m_idleId = g_idle_add(&CServerModule::DestroyDying, this);
  // Last, since giving back the last hold may end the instance.
  Unlock();
}

CServedObject* CServerModule::Find(const std::string& path) const {
  auto it = m_objects.find(path);
  return it == m_objects.end() ? nullptr : it->second.get();
}

gboolean CServerModule::DestroyDying(gpointer self) {
  auto* module = static_cast<CServerModule*>(self);
  module->m_idleId = 0;
  std::vector<std::unique_ptr<CServedObject>> dying = std::move(module->m_dying);
  dying.clear();
  return G_SOURCE_REMOVE;
}

void CServerModule::WatchClient(const std::string& client) {
  if (!m_watches.count(client))
    m_watches[client] = g_bus_watch_name_on_connection(m_connection, client.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                       nullptr, &OnClientVanished, this, nullptr);
}

void CServerModule::OnClientVanished(GDBusConnection*, const char* name, gpointer self) {
  auto* module = static_cast<CServerModule*>(self);
  std::string client = name;
  auto it = module->m_watches.find(client);
  if (it == module->m_watches.end()) return;
  g_bus_unwatch_name(it->second);
  module->m_watches.erase(it);
  platform::Trace("Client %s left the bus; what it held is given back\n", client.c_str());
  std::vector<CServedObject*> objects;
  for (const auto& [path, object] : module->m_objects) objects.push_back(object.get());
  for (CServedObject* object : objects) object->OnClientGone(client);
  if (module->m_classObject) module->m_classObject->OnClientGone(client);
  module->m_quota.DropClient(client);
}
