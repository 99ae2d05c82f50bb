#include "ServerModule.h"

#include "CTestATL.h"
#include "class_ids.h"
#include "resources.h"
#include "trace.h"

CServerModule::CServerModule(std::function<void()> hold, std::function<void()> release)
    : m_hold(std::move(hold)), m_release(std::move(release)) {}

CServerModule::~CServerModule() { RevokeClassObjects(); }

bool CServerModule::RegisterClassObjects(std::function<void(const std::string&)> failed, std::string* error) {
  GError* noBus = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &noBus);
  if (!address) {
    *error = noBus ? noBus->message : "no session bus";
    g_clear_error(&noBus);
    return false;
  }
  g_free(address);
  m_failed = std::move(failed);
  m_ownerId = g_bus_own_name(G_BUS_TYPE_SESSION, kCTestATLBusName, G_BUS_NAME_OWNER_FLAGS_NONE, &OnBusAcquired,
                             &OnNameAcquired, &OnNameLost, this, nullptr);
  return true;
}

void CServerModule::Fail(const std::string& why) {
  if (m_failed) m_failed(why);
}

void CServerModule::OnBusAcquired(GDBusConnection* connection, const char*, gpointer self) {
  auto* module = static_cast<CServerModule*>(self);
  module->m_connection = G_DBUS_CONNECTION(g_object_ref(connection));
  // A bus that goes away ends the server through the failure handler, not by a signal.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  GError* error = nullptr;
  module->m_interfaces = g_dbus_node_info_new_for_xml(platform::LoadResourceText("CTestATL.xml").c_str(), &error);
  if (!module->m_interfaces) {
    platform::Trace("Cannot parse interface description: %s\n", error->message);
    g_error_free(error);
    return module->Fail("the served class's interface description is damaged");
  }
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

void CServerModule::RevokeClassObjects() {
  m_classObject.reset();
  if (m_cancellable) g_cancellable_cancel(m_cancellable);
  if (m_idleId) g_source_remove(m_idleId);
  m_idleId = 0;
  m_objects.clear();
  m_dying.clear();
  for (const auto& [client, id] : m_watches) g_bus_unwatch_name(id);
  m_watches.clear();
  g_clear_object(&m_cancellable);
  g_clear_pointer(&m_interfaces, g_dbus_node_info_unref);
  if (m_ownerId) g_bus_unown_name(m_ownerId);
  m_ownerId = 0;
  m_failed = nullptr;
  if (!m_connection) return;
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

std::string CServerModule::Add(std::unique_ptr<CServedObject> object) {
  if (!object->Export()) return "";
  std::string path = object->Path();
  platform::Trace("Object %s created\n", path.c_str());
  m_objects[path] = std::move(object);
  return path;
}

void CServerModule::Destroy(const std::string& path) {
  auto it = m_objects.find(path);
  if (it == m_objects.end()) return;
  platform::Trace("Object %s released\n", path.c_str());
  it->second->Unexport();
  m_dying.push_back(std::move(it->second));
  m_objects.erase(it);
  if (!m_idleId) m_idleId = g_idle_add(&CServerModule::DestroyDying, this);
}

gboolean CServerModule::DestroyDying(gpointer self) {
  auto* module = static_cast<CServerModule*>(self);
  module->m_idleId = 0;
  // Destroying an object gives the application back its hold, which may end the instance.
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
}
