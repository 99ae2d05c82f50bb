#include "CTestATL.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ServerModule.h"
#include "class_ids.h"
#include "guid.h"
#include "registration.h"
#include "type_library.h"

namespace {

// The dual interface as the registered type library describes it: loaded on first use and kept.
// While the library is not registered every dispatch call fails with the loading's error.
const TypeInfo* DualTypeInfo(HResult* failure) {
  static std::optional<TypeInfo> loaded;
  if (loaded) return &*loaded;
  std::optional<std::string> file = RegisteredTypeLibraryFile(g_get_user_data_dir());
  *failure = file ? TYPE_E_CANTLOADLIBRARY_ : TYPE_E_LIBNOTREGISTERED_;
  g_autofree gchar* text = nullptr;
  if (!file || !g_file_get_contents(file->c_str(), &text, nullptr, nullptr)) return nullptr;
  loaded = FindTypeInfo(text, kIidITestATLDual);
  return loaded ? &*loaded : nullptr;
}

// Dispatch calls name the interface of their member by IID_NULL, the only one the class has.
bool IsNullIid(const char* iid) { return NormalizeGuid(iid) == kIidNull; }

void OnGetIDsOfNames(const BusCall& call, const TypeInfo& info) {
  const char* iid = nullptr;
  GVariantIter* names = nullptr;
  g_variant_get(call.parameters, "(&sasu)", &iid, &names, nullptr);
  std::unique_ptr<GVariantIter, decltype(&g_variant_iter_free)> owner(names, &g_variant_iter_free);
  if (!IsNullIid(iid)) return ReturnHResult(call.invocation, DISP_E_UNKNOWNINTERFACE_);
  GVariantBuilder ids;
  g_variant_builder_init(&ids, G_VARIANT_TYPE("(ai)"));
  g_variant_builder_open(&ids, G_VARIANT_TYPE("ai"));
  const char* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name)) {
    // A member's dispatch id is its place in the interface, from 1.
    auto member = std::find_if(info.members.begin(), info.members.end(),
                               [&](const std::string& m) { return g_ascii_strcasecmp(m.c_str(), name) == 0; });
    if (member == info.members.end()) {
      g_variant_builder_clear(&ids);
      return ReturnHResult(call.invocation, DISP_E_UNKNOWNNAME_);
    }
    g_variant_builder_add(&ids, "i", static_cast<gint32>(member - info.members.begin() + 1));
  }
  g_variant_builder_close(&ids);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_builder_end(&ids));
}

}  // namespace

CTestATL::CTestATL(CServerModule& module)
    : CServedObject(module, "obj", {kBusIUnknown, kBusIDispatch, kBusIConnectionPointContainer}),
      m_connectionPoint(module, *this) {}

bool CTestATL::Export() { return CServedObject::Export() && m_connectionPoint.Export(); }

void CTestATL::Unexport() {
  m_connectionPoint.Unexport();
  CServedObject::Unexport();
}

void CTestATL::OnClientGone(const std::string& client) {
  m_connectionPoint.OnClientGone(client);
  CServedObject::OnClientGone(client);
}

void CTestATL::OnObjectCall(const BusCall& call) {
  if (call.interfaceName == kBusIDispatch) return OnDispatchCall(call);
  OnContainerCall(call);
}

void CTestATL::OnDispatchCall(const BusCall& call) {
  if (call.method == "GetTypeInfoCount")
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", 1u));
  HResult failure{};
  const TypeInfo* info = DualTypeInfo(&failure);
  if (!info) return ReturnHResult(call.invocation, failure);
  if (call.method == "GetIDsOfNames") return OnGetIDsOfNames(call, *info);
  if (call.method == "GetTypeInfo") {
    guint32 index = 0;
    g_variant_get(call.parameters, "(uu)", &index, nullptr);
    if (index != 0) return ReturnHResult(call.invocation, DISP_E_BADINDEX_);
    return g_dbus_method_invocation_return_value(
        call.invocation, g_variant_new("(sss)", info->name.c_str(), info->iid.c_str(), info->description.c_str()));
  }
  const char* iid = nullptr;
  g_variant_get(call.parameters, "(i&suq@av)", nullptr, &iid, nullptr, nullptr, nullptr);
  if (!IsNullIid(iid)) return ReturnHResult(call.invocation, DISP_E_UNKNOWNINTERFACE_);
  // Invoke: the class implements no member of its own, so no dispatch id names one it can run.
  ReturnHResult(call.invocation, DISP_E_MEMBERNOTFOUND_);
}

void CTestATL::OnContainerCall(const BusCall& call) {
  if (call.method == "EnumConnectionPoints") {
    std::string refusal;
    std::string path =
        CEnumSnapshot::Create(Module(), call.sender, kEnumConnectionPoints,
                              {g_variant_new_object_path(m_connectionPoint.Path().c_str())}, 0, this, &refusal);
    if (path.empty()) return ReturnHResult(call.invocation, E_OUTOFMEMORY_, refusal);
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", path.c_str()));
  }
  const char* iid = nullptr;
  g_variant_get(call.parameters, "(&s)", &iid);
  std::optional<std::string> normal = NormalizeGuid(iid);
  if (!normal) return ReturnHResult(call.invocation, E_INVALIDARG_, "not an interface id");
  // FindConnectionPoint: the point is reached only through its container. Like every interface
  // a call hands out, it comes with a reference (the object's) that the caller gives back.
  if (*normal != kIidDTestATLEvents) return ReturnHResult(call.invocation, CONNECT_E_NOCONNECTION_);
  AddRef(call.sender);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", m_connectionPoint.Path().c_str()));
}

namespace {

struct PendingCreate {
  std::shared_ptr<CTestATLClassFactory*> factory;
  GDBusMethodInvocation* invocation;
  std::string client;
  std::string outer;
};

}  // namespace

CTestATLClassFactory::CTestATLClassFactory(CServerModule& module)
    : CBusObject(module, kClassObjectPath, {kBusClassFactory}), m_self(std::make_shared<CTestATLClassFactory*>(this)) {}

CTestATLClassFactory::~CTestATLClassFactory() { *m_self = nullptr; }

void CTestATLClassFactory::OnClientGone(const std::string& client) {
  for (unsigned locks = m_locks.DropClient(client); locks > 0; --locks) Module().Unlock();
}

void CTestATLClassFactory::OnCall(const BusCall& call) {
  if (call.method == "CreateInstance") return OnCreateInstance(call);
  OnLockServer(call);
}

void CTestATLClassFactory::OnCreateInstance(const BusCall& call) {
  const char* outer = nullptr;
  const char* iid = nullptr;
  g_variant_get(call.parameters, "(&o&s)", &outer, &iid);
  std::optional<std::string> normal = NormalizeGuid(iid);
  if (!normal) return ReturnHResult(call.invocation, E_INVALIDARG_, "not an interface id");
  // A client without an outer object passes the root path; an aggregated object hands its outer
  // object only its own identity.
  if (std::string(outer) != "/" && *normal != kIidIUnknown)
    return ReturnHResult(call.invocation, CLASS_E_NOAGGREGATION_);
  if (!CTestATLInterfaceFor(*normal)) return ReturnHResult(call.invocation, E_NOINTERFACE_);
  if (std::string(outer) == "/") return Create(call.invocation, call.sender);
  // The outer object must exist: an object of the caller's own that answers IUnknown. Asked
  // without waiting here; the caller's main loop answers it.
  auto* pending =
      new PendingCreate{m_self, G_DBUS_METHOD_INVOCATION(g_object_ref(call.invocation)), call.sender, outer};
  g_dbus_connection_call(Module().Connection(), call.sender.c_str(), outer, "org.freedesktop.DBus.Introspectable",
                         "Introspect", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kCallerObjectTimeoutMs, Module().Cancellable(), &CTestATLClassFactory::OnOuterAnswered,
                         pending);
}

void CTestATLClassFactory::OnOuterAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCreate> pending(static_cast<PendingCreate*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  CTestATLClassFactory* factory = *pending->factory;
  const char* description = nullptr;
  if (reply) g_variant_get(reply, "(&s)", &description);
  std::string outerObject = "the outer object " + pending->outer;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || !factory) {
    // The server is going away; the call is left unanswered, as the caller's bus is closing too.
  } else if (IsNoAnswer(error)) {
    ReturnHResult(pending->invocation, RPC_E_TIMEOUT_, NoAnswerWords(outerObject));
  } else if (!description || !strstr(description, (std::string("\"") + kBusIUnknown + "\"").c_str())) {
    ReturnHResult(pending->invocation, CLASS_E_NOAGGREGATION_,
                  outerObject + " is not an object of the caller's that answers " + kBusIUnknown);
  } else {
    factory->Create(pending->invocation, pending->client);
  }
  g_clear_error(&error);
  if (reply) g_variant_unref(reply);
  g_object_unref(pending->invocation);
}

void CTestATLClassFactory::Create(GDBusMethodInvocation* invocation, const std::string& client) {
  auto object = std::make_unique<CTestATL>(Module());
  object->AddRef(client);
  std::string refusal;
  std::string path = Module().Add(std::move(object), client, Quota::Objects, &refusal);
  if (path.empty()) return ReturnHResult(invocation, E_OUTOFMEMORY_, refusal);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
}

void CTestATLClassFactory::OnLockServer(const BusCall& call) {
  gboolean lock = FALSE;
  g_variant_get(call.parameters, "(b)", &lock);
  if (lock) {
    m_locks.Add(call.sender);
    Module().WatchClient(call.sender);
    Module().Lock();
  } else {
    // A lock belongs to the client that took it.
    if (!m_locks.Release(call.sender)) return ReturnHResult(call.invocation, E_UNEXPECTED_, "the caller holds no lock");
    Module().Unlock();
  }
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}
