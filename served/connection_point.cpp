#include "connection_point.h"

#include "ServerModule.h"
#include "class_ids.h"

namespace {

constexpr const char* kIidIConnectionPoint = "{B196B286-BAB4-101A-B69C-00AA00341D07}";

}  // namespace

struct CConnectionPoint::PendingAdvise {
  std::shared_ptr<CConnectionPoint*> point;
  CServerModule* module;  // alive until the server stops, which cancels the question
  GDBusMethodInvocation* invocation;
  Sink sink;
};

CConnectionPoint::CConnectionPoint(CServerModule& module, CServedObject& container)
    : CBusObject(module, container.Path() + "/DTestATLEvents", {kBusIUnknown, kBusIConnectionPoint}),
      m_container(container),
      m_self(std::make_shared<CConnectionPoint*>(this)) {}

CConnectionPoint::~CConnectionPoint() {
  *m_self = nullptr;
  for (const auto& [cookie, sink] : m_sinks) {
    ReleaseSink(sink);
    Module().Quotas().Give(sink.client, Quota::Advises);
  }
}

void CConnectionPoint::OnClientGone(const std::string& client) {
  std::erase_if(m_sinks, [&](const auto& entry) { return entry.second.client == client; });
}

void CConnectionPoint::OnCall(const BusCall& call) {
  if (call.interfaceName == kBusIUnknown) {
    // The point is a part of its object: the same references, answering for itself alone.
    return m_container.OnUnknownCall(call, Path(), [](const std::string& iid) -> std::optional<std::string> {
      if (iid == kIidIUnknown || iid == kIidIConnectionPoint) return std::string(kBusIConnectionPoint);
      return std::nullopt;
    });
  }
  if (call.method == "GetConnectionInterface")
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(s)", kIidDTestATLEvents));
  if (call.method == "GetConnectionPointContainer") return OnGetContainer(call);
  if (call.method == "Unadvise") return OnUnadvise(call);
  // What makes a connection or an enumerator is for the object's holders alone.
  if (!m_container.Holds(call.sender))
    return ReturnHResult(call.invocation, E_ACCESSDENIED_, "the caller holds no reference to this object");
  if (call.method == "Advise") return OnAdvise(call);
  OnEnumConnections(call);
}

void CConnectionPoint::OnGetContainer(const BusCall& call) {
  // The container comes with a reference, as every interface a call hands out does: taken like
  // one through QueryInterface, by a holder or a client a holder granted the object to.
  if (!m_container.MayReference(call.sender))
    return ReturnHResult(call.invocation, E_ACCESSDENIED_,
                         "the caller holds no reference to this object and none of its holders granted it one");
  m_container.AddRef(call.sender);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", m_container.Path().c_str()));
}

void CConnectionPoint::OnAdvise(const BusCall& call) {
  const char* sinkPath = nullptr;
  g_variant_get(call.parameters, "(&o)", &sinkPath);
  // Counted from the moment it is asked for, so that advises waiting for their sinks count too.
  if (!Module().Quotas().Take(call.sender, Quota::Advises))
    return ReturnHResult(call.invocation, E_OUTOFMEMORY_, QuotaRefusal(Quota::Advises, Module().Quotas().Limit()));
  // The sink is an object of the caller's own; ask it, without waiting here, whether it carries
  // the event interface.
  auto* pending = new PendingAdvise{m_self, &Module(), G_DBUS_METHOD_INVOCATION(g_object_ref(call.invocation)),
                                    Sink{call.sender, sinkPath}};
  g_dbus_connection_call(Module().Connection(), call.sender.c_str(), sinkPath, kBusIUnknown, "QueryInterface",
                         g_variant_new("(s)", kIidDTestATLEvents), G_VARIANT_TYPE("(os)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallerObjectTimeoutMs, Module().Cancellable(),
                         &CConnectionPoint::OnSinkAnswered, pending);
}

void CConnectionPoint::OnSinkAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingAdvise> pending(static_cast<PendingAdvise*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  CConnectionPoint* point = *pending->point;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    // The server is going away; the call is left unanswered, as the caller's bus is closing too.
  } else if (!point) {
    pending->module->Quotas().Give(pending->sink.client, Quota::Advises);
    ReturnHResult(pending->invocation, CONNECT_E_CANNOTCONNECT_, "the object is gone");
  } else if (!reply) {
    point->Module().Quotas().Give(pending->sink.client, Quota::Advises);
    if (IsNoAnswer(error))
      ReturnHResult(pending->invocation, RPC_E_TIMEOUT_, NoAnswerWords("the sink " + pending->sink.path));
    else
      ReturnHResult(pending->invocation, CONNECT_E_CANNOTCONNECT_,
                    "the sink " + pending->sink.path + " does not answer QueryInterface for DTestATLEvents");
  } else {
    guint32 cookie = point->m_nextCookie++;
    point->m_sinks[cookie] = pending->sink;
    // The connection goes with its client; a client that has already left is noticed at once.
    point->Module().WatchClient(pending->sink.client);
    g_dbus_method_invocation_return_value(pending->invocation, g_variant_new("(u)", cookie));
  }
  g_clear_error(&error);
  if (reply) g_variant_unref(reply);
  g_object_unref(pending->invocation);
}

void CConnectionPoint::OnUnadvise(const BusCall& call) {
  guint32 cookie = 0;
  g_variant_get(call.parameters, "(u)", &cookie);
  auto it = m_sinks.find(cookie);
  // A connection belongs to the client that made it; to anyone else its cookie names nothing.
  if (it == m_sinks.end() || it->second.client != call.sender)
    return ReturnHResult(call.invocation, CONNECT_E_NOCONNECTION_);
  Forget(cookie);
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

void CConnectionPoint::Forget(guint32 cookie) {
  auto it = m_sinks.find(cookie);
  ReleaseSink(it->second);
  Module().Quotas().Give(it->second.client, Quota::Advises);
  m_sinks.erase(it);
}

void CConnectionPoint::OnEnumConnections(const BusCall& call) {
  // A client sees its own connections only: the others' sinks are theirs to know.
  std::vector<GVariant*> items;
  for (const auto& [cookie, sink] : m_sinks)
    if (sink.client == call.sender)
      items.push_back(g_variant_new("(sou)", sink.client.c_str(), sink.path.c_str(), cookie));
  std::string refusal;
  std::string path =
      CEnumSnapshot::Create(Module(), call.sender, kEnumConnections, std::move(items), 0, nullptr, &refusal);
  if (path.empty()) return ReturnHResult(call.invocation, E_OUTOFMEMORY_, refusal);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", path.c_str()));
}

void CConnectionPoint::ReleaseSink(const Sink& sink) {
  // The connection took a reference on the sink when it answered; give it back, not waiting.
  if (g_cancellable_is_cancelled(Module().Cancellable())) return;
  g_dbus_connection_call(Module().Connection(), sink.client.c_str(), sink.path.c_str(), kBusIUnknown, "Release",
                         nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

CEnumSnapshot::CEnumSnapshot(CServerModule& module, const EnumKind& kind, std::vector<GVariant*> items, size_t position,
                             CServedObject* pointsOf)
    : CServedObject(module, "enum", {kBusIUnknown, kind.busInterface}),
      m_kind(kind),
      m_items(std::move(items)),
      m_position(position),
      m_pointsOf(pointsOf ? pointsOf->Path() : "") {
  for (GVariant* item : m_items) g_variant_ref_sink(item);
  if (pointsOf) pointsOf->AddInnerRef(Path());
}

CEnumSnapshot::~CEnumSnapshot() {
  LetGoOfPointsOf();
  for (GVariant* item : m_items) g_variant_unref(item);
}

std::string CEnumSnapshot::Create(CServerModule& module, const std::string& client, const EnumKind& kind,
                                  std::vector<GVariant*> items, size_t position, CServedObject* pointsOf,
                                  std::string* refusal) {
  auto enumerator = std::make_unique<CEnumSnapshot>(module, kind, std::move(items), position, pointsOf);
  enumerator->AddRef(client);
  return module.Add(std::move(enumerator), client, Quota::Enumerators, refusal);
}

void CEnumSnapshot::Unexport() {
  CServedObject::Unexport();
  LetGoOfPointsOf();
}

CServedObject* CEnumSnapshot::PointsOf() const { return m_pointsOf.empty() ? nullptr : Module().Find(m_pointsOf); }

void CEnumSnapshot::LetGoOfPointsOf() {
  // When the enumerator is withdrawn, with its own hold on the application: the release that
  // ends the last of them ends the instance before its caller hears back. An object the server
  // no longer keeps (the instance is ending) is not found.
  CServedObject* object = PointsOf();
  m_pointsOf.clear();
  if (object) object->ReleaseInnerRef(Path());
}

std::optional<std::string> CEnumSnapshot::InterfaceFor(const std::string& iid) const {
  if (iid == kIidIUnknown) return std::string(kBusIUnknown);
  if (iid == m_kind.iid) return std::string(m_kind.busInterface);
  return std::nullopt;
}

void CEnumSnapshot::OnObjectCall(const BusCall& call) {
  guint32 count = 0;
  if (call.method == "Next" || call.method == "Skip") g_variant_get(call.parameters, "(u)", &count);
  size_t end = m_position + std::min<size_t>(count, m_items.size() - m_position);
  if (call.method == "Next") {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE((std::string("(a") + m_kind.itemType + ")").c_str()));
    g_variant_builder_open(&items, G_VARIANT_TYPE((std::string("a") + m_kind.itemType).c_str()));
    CServedObject* pointsOf = PointsOf();
    for (; m_position < end; ++m_position) {
      g_variant_builder_add_value(&items, m_items[m_position]);
      if (pointsOf) pointsOf->AddRef(call.sender);
    }
    g_variant_builder_close(&items);
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_builder_end(&items));
  }
  if (call.method == "Clone") {
    std::string refusal;
    std::string path = Create(Module(), call.sender, m_kind, m_items, m_position, PointsOf(), &refusal);
    if (path.empty()) return ReturnHResult(call.invocation, E_OUTOFMEMORY_, refusal);
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", path.c_str()));
  }
  // Skip moves on by count, Reset goes back to the start.
  m_position = call.method == "Skip" ? end : 0;
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}
