#include "session_peers.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "session_interface.h"
#include "session_wire.h"
#include "trace.h"

namespace session {
namespace {

constexpr const char* kSocketSuffix = ".sock";
// A peer that has not finished connecting by then (one stopped, or hung) is given up.
constexpr guint kConnectTimeLimitSeconds = 2;

// The process a socket of the folder belongs to, from its name ("<pid>-<n>.sock"); 0 when none.
pid_t OwnerOfSocket(const std::string& name) {
  if (!g_str_has_suffix(name.c_str(), kSocketSuffix)) return 0;
  std::string digits = name.substr(0, name.find('-'));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(g_ascii_strtoll(digits.c_str(), nullptr, 10));
}

// Named by the process, and a random part for each object of a process (a test host makes several).
std::string NewSocketPath(const std::string& folder) {
  return folder + "/" + std::to_string(getpid()) + "-" + std::to_string(g_random_int()) + kSocketSuffix;
}

std::string AddressOf(const std::string& socketPath) {
  g_autofree gchar* escaped = g_dbus_address_escape_value(socketPath.c_str());
  return std::string("unix:path=") + escaped;
}

// Cancels cancellable after seconds, unless it has been dropped by then.
void CancelAfter(GCancellable* cancellable, guint seconds) {
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, seconds,
      [](gpointer data) {
        g_cancellable_cancel(G_CANCELLABLE(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(cancellable), g_object_unref);
}

}  // namespace

struct SessionPeers::Peer {
  GDBusConnection* connection = nullptr;
  guint object = 0;
  guint cookies = 0;
  guint storage = 0;
  guint broadcast = 0;
  gulong closed = 0;
};

SessionPeers::SessionPeers(const std::string& folder)
    : m_folder(folder),
      m_socketPath(NewSocketPath(folder)),
      m_cancellable(g_cancellable_new()),
      m_interface(LoadSessionInterface()),
      m_answer([this] { return CookieListValue(m_source ? m_source() : std::vector<CookieEntry>{}); }) {
  if (!m_interface) return;
  if (!MakePrivateFolder(m_folder)) {
    platform::Trace("No peers: the folder %s cannot be made private\n", m_folder.c_str());
    return;
  }
  // A socket under this name can only be left by a dead process that had the same id.
  g_unlink(m_socketPath.c_str());
  g_autofree gchar* guid = g_dbus_generate_guid();
  g_autoptr(GError) error = nullptr;
  m_server =
      g_dbus_server_new_sync(AddressOf(m_socketPath).c_str(), G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER,
                             guid, nullptr, nullptr, &error);
  if (!m_server) {
    platform::Trace("No peers: cannot listen at %s: %s\n", m_socketPath.c_str(), error->message);
    return;
  }
  g_signal_connect(m_server, "new-connection", G_CALLBACK(OnNewConnection), this);
  g_dbus_server_start(m_server);
  ConnectToPeers();
}

SessionPeers::~SessionPeers() {
  g_cancellable_cancel(m_cancellable);
  g_object_unref(m_cancellable);
  while (!m_peers.empty()) Drop(m_peers.begin()->first);
  if (m_server) {
    g_signal_handlers_disconnect_by_data(m_server, this);
    g_dbus_server_stop(m_server);
    g_object_unref(m_server);
    g_unlink(m_socketPath.c_str());
  }
  if (m_interface) g_dbus_node_info_unref(m_interface);
}

// GDBus starts the connection's messages once this returns: the peer is adopted first, so that
// nothing it sends at once is missed.
int SessionPeers::OnNewConnection(GDBusServer*, GDBusConnection* connection, void* self) {
  static_cast<SessionPeers*>(self)->Adopt(connection);
  return TRUE;
}

void SessionPeers::ConnectToPeers() {
  GDir* dir = g_dir_open(m_folder.c_str(), 0, nullptr);
  if (!dir) return;
  while (const gchar* name = g_dir_read_name(dir)) {
    pid_t owner = OwnerOfSocket(name);
    std::string path = m_folder + "/" + name;
    if (owner <= 0 || path == m_socketPath) continue;
    // The socket of an instance that has ended without removing it.
    if (kill(owner, 0) != 0 && errno == ESRCH) {
      g_unlink(path.c_str());
      continue;
    }
    // Each attempt has a time limit of its own; the object's cancellable, kept with the call, says
    // whether the object may still be touched when it answers.
    struct PendingConnect {
      SessionPeers* peers;
      GCancellable* owner;
      GCancellable* attempt;
      gulong link;
    };
    auto* pending = new PendingConnect{this, G_CANCELLABLE(g_object_ref(m_cancellable)), g_cancellable_new(), 0};
    pending->link = g_cancellable_connect(m_cancellable, G_CALLBACK(+[](GCancellable*, gpointer attempt) {
                                            g_cancellable_cancel(G_CANCELLABLE(attempt));
                                          }),
                                          g_object_ref(pending->attempt), g_object_unref);
    CancelAfter(pending->attempt, kConnectTimeLimitSeconds);
    g_dbus_connection_new_for_address(
        AddressOf(path).c_str(),
        // The messages wait until the peer is adopted, so that nothing it sends at once is missed.
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
        nullptr, pending->attempt,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<PendingConnect> call(static_cast<PendingConnect*>(data));
          g_autoptr(GError) error = nullptr;
          g_autoptr(GDBusConnection) connection = g_dbus_connection_new_for_address_finish(result, &error);
          bool gone = g_cancellable_is_cancelled(call->owner);
          g_cancellable_disconnect(call->owner, call->link);
          g_object_unref(call->owner);
          g_object_unref(call->attempt);
          if (connection && !gone)
            call->peers->Adopt(connection);
          else if (connection)
            g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        },
        pending);
  }
  g_dir_close(dir);
}

void SessionPeers::Adopt(GDBusConnection* connection) {
  int id = m_nextPeer++;
  Peer& peer = m_peers[id];
  peer.connection = G_DBUS_CONNECTION(g_object_ref(connection));
  // Whoever connects is of this user (the server and the client both check), so it may read the
  // session: the object answers GetSession on every connection.
  peer.object = ServeSession(connection, m_interface, &m_answer);
  struct Subscription {
    SessionPeers* peers;
    int id;
  };
  auto subscribe = [&](const char* member, GDBusSignalCallback callback) {
    return g_dbus_connection_signal_subscribe(connection, nullptr, kSessionInterface, member, kSessionPath, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, callback, new Subscription{this, id},
                                              [](gpointer data) { delete static_cast<Subscription*>(data); });
  };
  peer.cookies = subscribe("CookiesChanged", [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                const gchar*, GVariant* parameters, gpointer data) {
    auto* subscription = static_cast<Subscription*>(data);
    g_autoptr(GVariant) list =
        g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) && g_variant_n_children(parameters) == 1
            ? g_variant_get_child_value(parameters, 0)
            : nullptr;
    std::optional<std::vector<CookieEntry>> cookies = CookieListOf(list);
    if (!cookies) {
      platform::Trace("A peer sent cookies that cannot be read\n");
      return;
    }
    subscription->peers->m_cookiesChanged.emit(*cookies);
  });
  peer.storage = subscribe("StorageChanged", [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                const gchar*, GVariant* parameters, gpointer data) {
    std::optional<StorageChange> change = StorageChangeOf(parameters);
    if (!change) {
      platform::Trace("A peer sent a localStorage change that cannot be read\n");
      return;
    }
    static_cast<Subscription*>(data)->peers->m_storageChanged.emit(*change);
  });
  peer.broadcast = subscribe("Broadcast", [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                             GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) return;
    const gchar *origin, *message;
    g_variant_get(parameters, "(&s&s)", &origin, &message);
    static_cast<Subscription*>(data)->peers->m_broadcast.emit(origin, message);
  });
  peer.closed = g_signal_connect_data(
      connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
        auto* subscription = static_cast<Subscription*>(data);
        subscription->peers->Drop(subscription->id);
      }),
      new Subscription{this, id}, [](gpointer data, GClosure*) { delete static_cast<Subscription*>(data); },
      GConnectFlags(0));
  g_dbus_connection_start_message_processing(connection);
  m_peerJoined.emit(id);
}

void SessionPeers::Drop(int id) {
  auto found = m_peers.find(id);
  if (found == m_peers.end()) return;
  Peer peer = found->second;
  m_peers.erase(found);
  g_signal_handler_disconnect(peer.connection, peer.closed);
  if (peer.object) g_dbus_connection_unregister_object(peer.connection, peer.object);
  g_dbus_connection_signal_unsubscribe(peer.connection, peer.cookies);
  g_dbus_connection_signal_unsubscribe(peer.connection, peer.storage);
  g_dbus_connection_signal_unsubscribe(peer.connection, peer.broadcast);
  g_dbus_connection_close(peer.connection, nullptr, nullptr, nullptr);
  g_object_unref(peer.connection);
}

void SessionPeers::Emit(const char* signal, GVariant* parameters, int only) {
  g_autoptr(GVariant) sunk = g_variant_ref_sink(parameters);
  // Emitting on a connection that has just closed fails; its "closed" drops it from the main loop.
  for (const auto& [id, peer] : m_peers)
    if (only == 0 || id == only)
      g_dbus_connection_emit_signal(peer.connection, nullptr, kSessionPath, kSessionInterface, signal, sunk, nullptr);
}

void SessionPeers::EmitCookiesChanged(const std::vector<CookieEntry>& cookies, int peer) {
  GVariant* list = CookieListValue(cookies);
  Emit("CookiesChanged", g_variant_new_tuple(&list, 1), peer);
}

void SessionPeers::EmitStorageChanged(const StorageChange& change) {
  Emit("StorageChanged", StorageChangeValue(change), 0);
}

void SessionPeers::EmitBroadcast(const std::string& origin, const std::string& message) {
  // D-Bus carries text as UTF-8 without U+0000; a page's script spells anything else as escapes.
  if (!g_utf8_validate(origin.data(), gssize(origin.size()), nullptr) ||
      !g_utf8_validate(message.data(), gssize(message.size()), nullptr))
    return;
  Emit("Broadcast", g_variant_new("(ss)", origin.c_str(), message.c_str()), 0);
}

}  // namespace session
