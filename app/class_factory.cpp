/*
 * Answers bus calls on the class object. Export registers it, and OnCall passes each call by
 * method name to a handler that must answer the invocation once on every path. CreateInstance
 * builds an object and hands it to the server, while LockServer pairs each count in m_locks with
 * one Hold on the server, so each count taken out must be matched by one Release.
 */
#include "class_factory.h"

#include "CTestATL.h"
#include "ServerModule.h"
#include "com_ids.h"
#include "guid.h"
#include "hresult.h"
#include "query_interface.h"

namespace {

// A client without an outer object passes the root path.
constexpr const char* kNoOuter = "/";

}  // namespace

CTestATLClassFactory::CTestATLClassFactory(CObjectServer& server) : m_server(server) {}

// Members are destroyed in reverse order, m_locks before m_busObject. The reset ends the bus
// object, whose callback captures this, while m_locks still exists.
CTestATLClassFactory::~CTestATLClassFactory() {
  // Locks still held when the server stops are given back with it.
  m_busObject.reset();
}

bool CTestATLClassFactory::Export() {
  m_busObject = std::make_unique<platform::BusObject>(
      m_server.Connection(), kClassObjectPath, std::vector<GDBusInterfaceInfo*>{m_server.Interface(kBusClassFactory)},
      [this](const platform::BusCall& call) { OnCall(call); });
  return m_busObject->Registered();
}

void CTestATLClassFactory::OnClientGone(const std::string& client) {
  // The count is read once, before the loop: a client that locked twice and left gives 2, hence
  // two releases.
  for (unsigned locks = m_locks.DropClient(client); locks > 0; --locks) m_server.Release();
}

void CTestATLClassFactory::OnCall(const platform::BusCall& call) {
  if (call.method == "CreateInstance") return OnCreateInstance(call);
  if (call.method == "LockServer") return OnLockServer(call);
  ReturnHResult(call.invocation, E_UNEXPECTED_, "unknown method");
}

void CTestATLClassFactory::OnCreateInstance(const platform::BusCall& call) {
  const char* outer = nullptr;
  const char* iid = nullptr;
  // The "&" formats borrow both strings from call.parameters, so neither is freed here.
  g_variant_get(call.parameters, "(&o&s)", &outer, &iid);
  std::optional<std::string> normal = platform::NormalizeGuid(iid);
  if (!normal) return ReturnHResult(call.invocation, E_INVALIDARG_, "not an interface id");
  bool aggregated = std::string(outer) != kNoOuter;
  // An aggregated object hands its outer object only its own identity.
  if (aggregated && *normal != kIidIUnknown) return ReturnHResult(call.invocation, CLASS_E_NOAGGREGATION_);
  if (!CTestATLInterfaceFor(*normal)) return ReturnHResult(call.invocation, E_NOINTERFACE_);
  auto object = std::make_unique<CTestATL>(m_server, aggregated ? call.sender : "", aggregated ? outer : "");
  // The caller's reference is counted before the server takes the object over, so the object is
  // never served without one.
  object->AddRef(call.sender);
  CServedObject* added = m_server.Add(std::move(object));
  if (!added) return ReturnHResult(call.invocation, E_OUTOFMEMORY_);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", added->Path().c_str()));
}

void CTestATLClassFactory::OnLockServer(const platform::BusCall& call) {
  gboolean lock = FALSE;
  g_variant_get(call.parameters, "(b)", &lock);
  if (lock) {
    m_locks.Add(call.sender);
    m_server.WatchClient(call.sender);
    m_server.Hold();
  } else {
    // A lock belongs to the client that took it.
    if (!m_locks.Release(call.sender)) return ReturnHResult(call.invocation, E_UNEXPECTED_, "the caller holds no lock");
    m_server.Release();
  }
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}
