/*
 * Keeps the objects that bus clients refer to and ends them when their references are gone. A call
 * reaches OnBusCall() through the bus object's callback; IUnknown's methods are answered there
 * from the counts per client, the rest go to the subclass. Once the total is zero, after a Release
 * or a client's leaving, Destroy() takes the object off the bus and an idle callback deletes it.
 */
#include "object_server.h"

#include "com_ids.h"
#include "guid.h"
#include "hresult.h"
#include "trace.h"

CObjectServer::CObjectServer(GDBusConnection* connection, GDBusNodeInfo* interfaces, std::function<void()> hold,
                             std::function<void()> release)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection))),
      m_interfaces(g_dbus_node_info_ref(interfaces)),
      m_cancellable(g_cancellable_new()),
      m_watch([this](const std::string& client) { OnClientGone(client); }),
      m_hold(std::move(hold)),
      m_release(std::move(release)) {}

CObjectServer::~CObjectServer() {
  g_cancellable_cancel(m_cancellable);
  if (m_idleId) g_source_remove(m_idleId);
  // Cleared here and not left to the members' own destruction: ~CServedObject() calls Release(),
  // and m_release, declared after both containers, would be gone by then.
  m_objects.clear();
  m_dying.clear();
  g_object_unref(m_cancellable);
  g_dbus_node_info_unref(m_interfaces);
  g_object_unref(m_connection);
}

GDBusInterfaceInfo* CObjectServer::Interface(const char* name) const {
  return g_dbus_node_info_lookup_interface(m_interfaces, name);
}

std::string CObjectServer::NewPath(const std::string& kind) {
  // One counter serves every kind and never steps back, so a destroyed object's path is not handed
  // out again.
  return std::string(kClassObjectPath) + "/" + kind + std::to_string(m_nextId++);
}

CServedObject* CObjectServer::Add(std::unique_ptr<CServedObject> object) {
  // On failure the parameter's destructor deletes the object, which also gives back the hold its
  // constructor took.
  if (!object->Export()) return nullptr;
  CServedObject* added = object.get();
  m_objects[added->Path()] = std::move(object);
  platform::Trace("Object %s created\n", added->Path().c_str());
  return added;
}

void CObjectServer::Destroy(const std::string& path) {
  auto it = m_objects.find(path);
  if (it == m_objects.end()) return;
  platform::Trace("Object %s released\n", path.c_str());
  it->second->Unexport();
  // Moved, not deleted: path may be the object's own m_path, and the caller may be one of its
  // methods. One idle callback serves all that gather before it runs.
  m_dying.push_back(std::move(it->second));
  m_objects.erase(it);
  if (!m_idleId) m_idleId = g_idle_add(&CObjectServer::DestroyDying, this);
}

gboolean CObjectServer::DestroyDying(gpointer self) {
  auto* server = static_cast<CObjectServer*>(self);
  // Zeroed first, so that a Destroy() during the deletions below schedules a new callback instead
  // of relying on this one, which is ending.
  server->m_idleId = 0;
  // Destroying an object gives the application back its hold, which may end the instance.
  std::vector<std::unique_ptr<CServedObject>> dying = std::move(server->m_dying);
  dying.clear();
  return G_SOURCE_REMOVE;
}

void CObjectServer::WatchClient(const std::string& client) { m_watch.Watch(m_connection, client); }

void CObjectServer::OnClientGone(const std::string& client) {
  platform::Trace("Client %s left the bus; what it held is given back\n", client.c_str());
  // Works on a copy because an object that loses its last reference erases itself from m_objects.
  // The pointers stay good: such objects wait in m_dying until the main loop runs.
  std::vector<CServedObject*> objects;
  for (auto& [path, object] : m_objects) objects.push_back(object.get());
  for (CServedObject* object : objects) object->OnClientGone(client);
  if (m_onClientGone) m_onClientGone(client);
}

CServedObject::CServedObject(CObjectServer& server, std::string path, std::vector<const char*> busInterfaces)
    : m_server(server), m_path(std::move(path)), m_busInterfaces(std::move(busInterfaces)) {
  m_server.Hold();
}

CServedObject::~CServedObject() {
  // The callback captures this, so the bus object goes before the hold is given back.
  m_busObject.reset();
  m_server.Release();
}

bool CServedObject::Export() {
  std::vector<GDBusInterfaceInfo*> infos{m_server.Interface(kBusIUnknown)};
  for (const char* name : m_busInterfaces) infos.push_back(m_server.Interface(name));
  m_busObject = std::make_unique<platform::BusObject>(m_server.Connection(), m_path, infos,
                                                      [this](const platform::BusCall& call) { OnBusCall(call); });
  return m_busObject->Registered();
}

void CServedObject::Unexport() {
  if (m_busObject) m_busObject->Unregister();
}

void CServedObject::AddRef(const std::string& client) {
  m_refs.Add(client);
  // Without the watch, a client that exits without calling Release would keep the object, and the
  // application, alive.
  m_server.WatchClient(client);
}

void CServedObject::OnClientGone(const std::string& client) {
  if (m_refs.DropClient(client)) DestroyWhenUnreferenced();
}

void CServedObject::DestroyWhenUnreferenced() {
  if (m_refs.Total() == 0) m_server.Destroy(m_path);
}

void CServedObject::OnBusCall(const platform::BusCall& call) {
  if (call.interfaceName != kBusIUnknown) return OnCall(call);
  if (call.method == "QueryInterface") return OnQueryInterface(call);
  if (call.method == "AddRef") {
    AddRef(call.sender);
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", m_refs.Held(call.sender)));
  }
  if (call.method == "Release") return OnRelease(call);
  ReturnHResult(call.invocation, E_UNEXPECTED_, "unknown method");
}

void CServedObject::OnQueryInterface(const platform::BusCall& call) {
  const char* iid = nullptr;
  g_variant_get(call.parameters, "(&s)", &iid);
  if (!platform::NormalizeGuid(iid)) return ReturnHResult(call.invocation, E_INVALIDARG_, "not an interface id");
  std::optional<std::string> busInterface = InterfaceFor(iid);
  if (!busInterface) return ReturnHResult(call.invocation, E_NOINTERFACE_);
  // Counted only once an interface is found, so a refused query leaves nothing to release.
  AddRef(call.sender);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(os)", m_path.c_str(), busInterface->c_str()));
}

void CServedObject::OnRelease(const platform::BusCall& call) {
  // A reference belongs to the client that took it; nobody else can give it back.
  if (!m_refs.Release(call.sender))
    return ReturnHResult(call.invocation, E_UNEXPECTED_, "the caller holds no reference to this object");
  // The answer is the caller's own count, not the total: if A holds 2 and B holds 1, A's releases
  // answer 1 and 0, and the object lives until B's.
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", m_refs.Held(call.sender)));
  DestroyWhenUnreferenced();
}
