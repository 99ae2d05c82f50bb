#include "served_object.h"

#include "ServerModule.h"
#include "guid.h"
#include "trace.h"

CBusObject::CBusObject(CServerModule& module, std::string path, std::vector<const char*> busInterfaces)
    : m_module(module), m_path(std::move(path)), m_busInterfaces(std::move(busInterfaces)) {}

CBusObject::~CBusObject() { CBusObject::Unexport(); }

bool CBusObject::Export() {
  static const GDBusInterfaceVTable kVTable = {&CBusObject::OnMethodCall, nullptr, nullptr, {}};
  bool exported = true;
  for (const char* name : m_busInterfaces) {
    GError* error = nullptr;
    unsigned id = g_dbus_connection_register_object(m_module.Connection(), m_path.c_str(), m_module.Interface(name),
                                                    &kVTable, this, nullptr, &error);
    if (id) {
      m_ids.push_back(id);
      continue;
    }
    platform::Trace("Cannot export %s at %s: %s\n", name, m_path.c_str(), error->message);
    g_error_free(error);
    exported = false;
  }
  return exported;
}

void CBusObject::Unexport() {
  for (unsigned id : m_ids) g_dbus_connection_unregister_object(m_module.Connection(), id);
  m_ids.clear();
}

void CBusObject::OnMethodCall(GDBusConnection*, const char* sender, const char*, const char* interfaceName,
                              const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                              gpointer self) {
  auto* object = static_cast<CBusObject*>(self);
  // What a client holds is kept under its name; a call without one could own nothing.
  if (!sender || object->m_ids.empty())
    return g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                                         "calls without a sender are not accepted");
  // Calls that were on their way while the instance gave up its name: the next call by the name
  // reaches the instance that serves after it.
  if (object->m_module.Stopping())
    return ReturnHResult(invocation, CO_E_SERVER_STOPPING_,
                         "this instance is ending; call again to reach the next one");
  object->OnCall(BusCall{invocation, sender, interfaceName, method, parameters});
}

CServedObject::CServedObject(CServerModule& module, const char* kind, std::vector<const char*> busInterfaces)
    : CBusObject(module, module.NewPath(kind), std::move(busInterfaces)) {}

void CServedObject::AddRef(const std::string& client) {
  m_refs.Add(client);
  Module().WatchClient(client);
}

void CServedObject::OnClientGone(const std::string& client) {
  m_granted.erase(client);
  if (m_refs.DropClient(client) && m_refs.Total() == 0) Module().Destroy(Path());
}

void CServedObject::OnCall(const BusCall& call) {
  if (call.interfaceName == kBusIUnknown)
    return OnUnknownCall(call, Path(), [this](const std::string& iid) { return InterfaceFor(iid); });
  // An object is its holders' alone: anyone else could keep the instance alive through it (an
  // enumerator is an object too) or watch what its holders do.
  if (!Holds(call.sender))
    return ReturnHResult(call.invocation, E_ACCESSDENIED_, "the caller holds no reference to this object");
  OnObjectCall(call);
}

void CServedObject::OnUnknownCall(const BusCall& call, const std::string& path, const InterfaceLookup& interfaceFor) {
  if (call.method == "Release") return OnRelease(call);
  if (call.method == "Grant") return OnGrant(call);
  if (!MayReference(call.sender))
    return ReturnHResult(call.invocation, E_ACCESSDENIED_,
                         "the caller holds no reference to this object and none of its holders granted it one");
  if (call.method == "QueryInterface") return OnQueryInterface(call, path, interfaceFor);
  AddRef(call.sender);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", m_refs.Held(call.sender)));
}

void CServedObject::OnQueryInterface(const BusCall& call, const std::string& path,
                                     const InterfaceLookup& interfaceFor) {
  const char* iid = nullptr;
  g_variant_get(call.parameters, "(&s)", &iid);
  std::optional<std::string> normal = NormalizeGuid(iid);
  if (!normal) return ReturnHResult(call.invocation, E_INVALIDARG_, "not an interface id");
  std::optional<std::string> busInterface = interfaceFor(*normal);
  if (!busInterface) return ReturnHResult(call.invocation, E_NOINTERFACE_);
  AddRef(call.sender);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(os)", path.c_str(), busInterface->c_str()));
}

void CServedObject::OnRelease(const BusCall& call) {
  // A reference belongs to the client that took it; nobody else can give it back.
  if (!m_refs.Release(call.sender))
    return ReturnHResult(call.invocation, E_UNEXPECTED_, "the caller holds no reference to this object");
  // The last reference withdraws the object, and may end the instance, before the caller hears
  // back: the instance has given up its name by then, so the caller's next call by the name
  // reaches the instance that serves after it.
  guint32 held = m_refs.Held(call.sender);
  if (m_refs.Total() == 0) Module().Destroy(Path());
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", held));
}

void CServedObject::ReleaseInnerRef(const std::string& holder) {
  if (m_refs.Release(holder) && m_refs.Total() == 0) Module().Destroy(Path());
}

namespace {

constexpr const char* kOnlyHoldersGrant = "only a client that holds the object may grant it";

struct PendingGrant {
  CServerModule* module;  // alive until the server stops, which cancels the question
  std::string path;
  GDBusMethodInvocation* invocation;
  std::string granter;
  std::string client;
};

}  // namespace

void CServedObject::OnGrant(const BusCall& call) {
  const char* client = nullptr;
  g_variant_get(call.parameters, "(&s)", &client);
  if (!Holds(call.sender)) return ReturnHResult(call.invocation, E_ACCESSDENIED_, kOnlyHoldersGrant);
  if (!g_dbus_is_unique_name(client)) return ReturnHResult(call.invocation, E_INVALIDARG_, "not a unique bus name");
  // The bus hands unique names out in order: a name that is not connected now may be the name of
  // a client that connects later, which would find the object granted. Asked without waiting here.
  auto* pending =
      new PendingGrant{&Module(), Path(), G_DBUS_METHOD_INVOCATION(g_object_ref(call.invocation)), call.sender, client};
  g_dbus_connection_call(Module().Connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", client), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
                         -1, Module().Cancellable(), &CServedObject::OnGranteeChecked, pending);
}

void CServedObject::OnGranteeChecked(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingGrant> pending(static_cast<PendingGrant*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  gboolean connected = FALSE;
  if (reply) g_variant_get(reply, "(b)", &connected);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    // The server is going away; the call is left unanswered, as the caller's bus is closing too.
  } else if (!reply) {
    ReturnHResult(pending->invocation, E_UNEXPECTED_,
                  "cannot ask the bus whether " + pending->client + " is connected: " + error->message);
  } else if (!connected) {
    ReturnHResult(pending->invocation, E_INVALIDARG_, pending->client + " is not connected to the bus");
  } else if (CServedObject* object = pending->module->Find(pending->path);
             !object || !object->Holds(pending->granter)) {
    // The caller let the object go while the bus answered.
    ReturnHResult(pending->invocation, E_ACCESSDENIED_, kOnlyHoldersGrant);
  } else {
    // The grant goes with its holder: the client's leaving the bus takes it back.
    object->m_granted.insert(pending->client);
    pending->module->WatchClient(pending->client);
    g_dbus_method_invocation_return_value(pending->invocation, nullptr);
  }
  g_object_unref(pending->invocation);
}
