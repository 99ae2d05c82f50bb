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
  object->OnCall(BusCall{invocation, sender, interfaceName, method, parameters});
}

CServedObject::CServedObject(CServerModule& module, const char* kind, std::vector<const char*> busInterfaces)
    : CBusObject(module, module.NewPath(kind), std::move(busInterfaces)) {
  module.Lock();
}

CServedObject::~CServedObject() {
  Unexport();
  Module().Unlock();
}

void CServedObject::AddRef(const std::string& client) {
  m_refs.Add(client);
  Module().WatchClient(client);
}

void CServedObject::OnClientGone(const std::string& client) {
  if (m_refs.DropClient(client) && m_refs.Total() == 0) Module().Destroy(Path());
}

void CServedObject::OnCall(const BusCall& call) {
  if (call.interfaceName != kBusIUnknown) return OnObjectCall(call);
  if (call.method == "QueryInterface") return OnQueryInterface(call);
  if (call.method == "Release") return OnRelease(call);
  AddRef(call.sender);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", m_refs.Held(call.sender)));
}

void CServedObject::OnQueryInterface(const BusCall& call) {
  const char* iid = nullptr;
  g_variant_get(call.parameters, "(&s)", &iid);
  std::optional<std::string> normal = NormalizeGuid(iid);
  if (!normal) return ReturnHResult(call.invocation, E_INVALIDARG_, "not an interface id");
  std::optional<std::string> busInterface = InterfaceFor(*normal);
  if (!busInterface) return ReturnHResult(call.invocation, E_NOINTERFACE_);
  AddRef(call.sender);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(os)", Path().c_str(), busInterface->c_str()));
}

void CServedObject::OnRelease(const BusCall& call) {
  // A reference belongs to the client that took it; nobody else can give it back.
  if (!m_refs.Release(call.sender))
    return ReturnHResult(call.invocation, E_UNEXPECTED_, "the caller holds no reference to this object");
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", m_refs.Held(call.sender)));
  if (m_refs.Total() == 0) Module().Destroy(Path());
}
