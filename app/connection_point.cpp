#include "connection_point.h"

#include "com_ids.h"
#include "enumerator.h"
#include "hresult.h"
#include "object_server.h"
#include "server_ids.h"

namespace {

// How long a sink may take to answer whether it carries the event interface.
constexpr int kSinkTimeoutMs = 10000;

}  // namespace

struct CConnectionPoint::PendingAdvise {
  std::shared_ptr<CConnectionPoint*> point;
  GDBusMethodInvocation* invocation;
  Sink sink;
};

CConnectionPoint::CConnectionPoint(CObjectServer& server, std::string containerPath)
    : m_server(server),
      m_containerPath(containerPath),
      m_path(containerPath + "/DTestATLEvents"),
      m_self(std::make_shared<CConnectionPoint*>(this)) {}

CConnectionPoint::~CConnectionPoint() {
  *m_self = nullptr;
  for (const auto& [cookie, sink] : m_sinks) ReleaseSink(sink);
}

bool CConnectionPoint::Export() {
  m_busObject = std::make_unique<platform::BusObject>(
      m_server.Connection(), m_path, std::vector<GDBusInterfaceInfo*>{m_server.Interface(kBusIConnectionPoint)},
      [this](const platform::BusCall& call) { OnCall(call); });
  return m_busObject->Registered();
}

void CConnectionPoint::Unexport() {
  if (m_busObject) m_busObject->Unregister();
}

void CConnectionPoint::OnClientGone(const std::string& client) {
  std::erase_if(m_sinks, [&](const auto& entry) { return entry.second.client == client; });
}

void CConnectionPoint::OnCall(const platform::BusCall& call) {
  if (call.method == "GetConnectionInterface")
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(s)", kIidDTestATLEvents));
  if (call.method == "GetConnectionPointContainer")
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", m_containerPath.c_str()));
  if (call.method == "Advise") return OnAdvise(call);
  if (call.method == "Unadvise") return OnUnadvise(call);
  if (call.method == "EnumConnections") return OnEnumConnections(call);
  ReturnHResult(call.invocation, E_UNEXPECTED_, "unknown method");
}

void CConnectionPoint::OnAdvise(const platform::BusCall& call) {
  const char* sinkPath = nullptr;
  g_variant_get(call.parameters, "(&o)", &sinkPath);
  // The sink is an object of the caller's own; ask it, without waiting here, whether it carries
  // the event interface.
  auto* pending =
      new PendingAdvise{m_self, G_DBUS_METHOD_INVOCATION(g_object_ref(call.invocation)), Sink{call.sender, sinkPath}};
  g_dbus_connection_call(m_server.Connection(), call.sender.c_str(), sinkPath, kBusIUnknown, "QueryInterface",
                         g_variant_new("(s)", kIidDTestATLEvents), G_VARIANT_TYPE("(os)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kSinkTimeoutMs, m_server.Cancellable(),
                         &CConnectionPoint::OnSinkAnswered, pending);
}

void CConnectionPoint::OnSinkAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingAdvise> pending(static_cast<PendingAdvise*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  CConnectionPoint* point = *pending->point;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    // The server is going away; the call is left unanswered, as the caller's bus is closing too.
  } else if (!reply || !point) {
    ReturnHResult(pending->invocation, CONNECT_E_CANNOTCONNECT_,
                  error ? "the sink does not answer for DTestATLEvents" : "the object is gone");
  } else {
    guint32 cookie = point->m_nextCookie++;
    point->m_sinks[cookie] = pending->sink;
    // The connection goes with its client; a client that has already left is noticed at once.
    point->m_server.WatchClient(pending->sink.client);
    g_dbus_method_invocation_return_value(pending->invocation, g_variant_new("(u)", cookie));
  }
  g_clear_error(&error);
  if (reply) g_variant_unref(reply);
  g_object_unref(pending->invocation);
}

void CConnectionPoint::OnUnadvise(const platform::BusCall& call) {
  guint32 cookie = 0;
  g_variant_get(call.parameters, "(u)", &cookie);
  auto it = m_sinks.find(cookie);
  // A connection belongs to the client that made it; to anyone else its cookie names nothing.
  if (it == m_sinks.end() || it->second.client != call.sender)
    return ReturnHResult(call.invocation, CONNECT_E_NOCONNECTION_);
  ReleaseSink(it->second);
  m_sinks.erase(it);
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

void CConnectionPoint::OnEnumConnections(const platform::BusCall& call) {
  std::vector<GVariant*> items;
  for (const auto& [cookie, sink] : m_sinks)
    items.push_back(g_variant_new("(sou)", sink.client.c_str(), sink.path.c_str(), cookie));
  std::string path = CEnumSnapshot::Create(m_server, call.sender, kBusIEnumConnections, kIidIEnumConnections, "(sou)",
                                           std::move(items));
  if (path.empty()) return ReturnHResult(call.invocation, E_OUTOFMEMORY_);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", path.c_str()));
}

void CConnectionPoint::ReleaseSink(const Sink& sink) {
  // The connection took a reference on the sink when it answered; give it back, not waiting.
  if (g_cancellable_is_cancelled(m_server.Cancellable())) return;
  g_dbus_connection_call(m_server.Connection(), sink.client.c_str(), sink.path.c_str(), kBusIUnknown, "Release",
                         nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}
