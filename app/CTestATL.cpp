/*
 * Answers the bus calls made on one served object and keeps its connection point in step with it.
 * Calls on the dispatch interface are answered from the type library's description, the rest by
 * the container half, which hands out the point's path. The point is built on the object's own
 * path, so export, withdrawal and a client's departure are passed on to it here.
 */
#include "CTestATL.h"

#include "com_ids.h"
#include "enumerator.h"
#include "guid.h"
#include "hresult.h"
#include "query_interface.h"
#include "server_ids.h"
#include "type_info.h"

CTestATL::CTestATL(CObjectServer& server, std::string outerClient, std::string outerPath)
    : CServedObject(server, server.NewPath("obj"), {kBusIDispatch, kBusIConnectionPointContainer}),
      m_outerClient(std::move(outerClient)),
      m_outerPath(std::move(outerPath)),
      m_connectionPoint(server, Path()) {}

// The object goes first: if its export fails, the point's is not attempted and the result is
// false.
bool CTestATL::Export() { return CServedObject::Export() && m_connectionPoint.Export(); }

void CTestATL::Unexport() {
  // The reverse of Export: the point goes while the object it belongs to is still exported.
  m_connectionPoint.Unexport();
  CServedObject::Unexport();
}

void CTestATL::OnClientGone(const std::string& client) {
  m_connectionPoint.OnClientGone(client);
  CServedObject::OnClientGone(client);
}

std::optional<std::string> CTestATL::InterfaceFor(const std::string& iid) const { return CTestATLInterfaceFor(iid); }

void CTestATL::OnCall(const platform::BusCall& call) {
  if (call.interfaceName == kBusIDispatch) return OnDispatchCall(call);
  OnContainerCall(call);
}

void CTestATL::OnDispatchCall(const platform::BusCall& call) {
  // Answered before the type library is loaded, so the count is 1 even when loading would fail.
  if (call.method == "GetTypeInfoCount")
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", 1u));
  const CTypeInfo* typeInfo = nullptr;
  HResult failure{};
  // A failed load answers every remaining method, unknown ones included, with the load's own code.
  if (!LoadDualTypeInfo(&typeInfo, &failure)) return ReturnHResult(call.invocation, failure);
  if (call.method == "GetTypeInfo") return typeInfo->GetTypeInfo(call);
  if (call.method == "GetIDsOfNames") return typeInfo->GetIDsOfNames(call);
  if (call.method == "Invoke") return typeInfo->Invoke(call);
  ReturnHResult(call.invocation, E_UNEXPECTED_, "unknown method");
}

void CTestATL::OnContainerCall(const platform::BusCall& call) {
  if (call.method == "EnumConnectionPoints") {
    std::vector<GVariant*> points{g_variant_new_object_path(m_connectionPoint.Path().c_str())};
    std::string path = CEnumSnapshot::Create(Server(), call.sender, kBusIEnumConnectionPoints,
                                             kIidIEnumConnectionPoints, "o", std::move(points));
    // An empty path means there is no enumerator to hand out.
    if (path.empty()) return ReturnHResult(call.invocation, E_OUTOFMEMORY_);
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", path.c_str()));
  }
  if (call.method == "FindConnectionPoint") {
    const char* iid = nullptr;
    // "&s" borrows the text from the call's parameters: iid is not freed here and must not outlive
    // them.
    g_variant_get(call.parameters, "(&s)", &iid);
    // Normalising first lets a plain string comparison decide. Malformed text gets E_INVALIDARG_,
    // a well-formed id of another interface CONNECT_E_NOCONNECTION_.
    std::optional<std::string> normal = platform::NormalizeGuid(iid);
    if (!normal) return ReturnHResult(call.invocation, E_INVALIDARG_, "not an interface id");
    if (*normal != kIidDTestATLEvents) return ReturnHResult(call.invocation, CONNECT_E_NOCONNECTION_);
    return g_dbus_method_invocation_return_value(call.invocation,
                                                 g_variant_new("(o)", m_connectionPoint.Path().c_str()));
  }
  ReturnHResult(call.invocation, E_UNEXPECTED_, "unknown method");
}
