#include "peer_link.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "instance_folder.h"
#include "peer_frame.h"
#include "spawn_program.h"
#include "trace.h"

namespace session {
namespace {

constexpr const char* kSocketSuffix = ".sock";
// A peer that has not taken a message within this time is taken for hung and dropped.
constexpr guint kWriteTimeLimitSeconds = 5;
constexpr guint kConnectTimeLimitSeconds = 2;
// What may wait for a slow peer before it is dropped.
constexpr size_t kMaxQueuedBytes = 32 * 1024 * 1024;

// Whether the other end is a process of this user running this executable. The kernel tells who
// made the socket's other end; its executable is the one /proc shows for that process.
bool IsInstance(GSocketConnection* connection, const std::string& executable) {
  GCredentials* credentials = g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr);
  if (!credentials) return false;
  uid_t uid = g_credentials_get_unix_user(credentials, nullptr);
  pid_t pid = g_credentials_get_unix_pid(credentials, nullptr);
  g_object_unref(credentials);
  if (uid != getuid() || pid <= 0 || executable.empty()) return false;
  gchar* exe = g_file_read_link(("/proc/" + std::to_string(pid) + "/exe").c_str(), nullptr);
  bool same = exe && executable == exe;
  g_free(exe);
  return same;
}

// The process a socket of the folder belongs to, from its name ("<pid>-<n>.sock"); 0 when none.
pid_t OwnerOfSocket(const std::string& name) {
  if (!g_str_has_suffix(name.c_str(), kSocketSuffix)) return 0;
  std::string digits = name.substr(0, name.find('-'));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(g_ascii_strtoll(digits.c_str(), nullptr, 10));
}

// This link's socket: named by the process, and a number in case one process has several links.
std::string SocketPath(const std::string& folder) {
  static int links = 0;
  return folder + "/" + std::to_string(getpid()) + "-" + std::to_string(++links) + kSocketSuffix;
}

}  // namespace

struct PeerLink::Connection {
  int id = 0;
  GSocketConnection* socket = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  FrameReader reader;
  std::deque<std::string> queue;
  size_t queued = 0;
  bool writing = false;
  std::string sending;
  guint writeTimer = 0;
  char buffer[16384];

  ~Connection() {
    if (socket) g_object_unref(socket);
    g_object_unref(cancellable);
  }
};

// What an asynchronous call on a connection carries: the link (unless it has gone) and the
// connection, kept alive until the call has answered.
struct PeerLink::PendingCall {
  PeerLink* link;
  std::shared_ptr<PeerLink::Connection> connection;
};

std::string PeerLink::DefaultFolder() { return MeetingFolder(); }

PeerLink::PeerLink(const std::string& folder)
    : m_folder(folder),
      m_socketPath(SocketPath(folder)),
      m_executable(platform::ExecutablePath()),
      m_cancellable(g_cancellable_new()) {
  if (!MakePrivateFolder(m_folder)) {
    platform::Trace("No peers: the folder %s cannot be made private\n", m_folder.c_str());
    return;
  }
  // A socket under this name can only be left by a dead process that had the same id.
  g_unlink(m_socketPath.c_str());
  GSocketAddress* address = g_unix_socket_address_new(m_socketPath.c_str());
  m_service = g_socket_service_new();
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(m_service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    platform::Trace("No peers: cannot listen at %s: %s\n", m_socketPath.c_str(), error->message);
    g_error_free(error);
    g_object_unref(m_service);
    m_service = nullptr;
  }
  g_object_unref(address);
  if (!m_service) return;
  g_signal_connect(m_service, "incoming", G_CALLBACK(OnIncoming), this);
  g_socket_service_start(m_service);
  ConnectToPeers();
}

PeerLink::~PeerLink() {
  g_cancellable_cancel(m_cancellable);
  g_object_unref(m_cancellable);
  while (!m_peers.empty()) Drop(m_peers.begin()->first);
  if (m_service) {
    g_signal_handlers_disconnect_by_data(m_service, this);
    g_socket_service_stop(m_service);
    g_socket_listener_close(G_SOCKET_LISTENER(m_service));
    g_object_unref(m_service);
    g_unlink(m_socketPath.c_str());
  }
}

int PeerLink::OnIncoming(GSocketService*, GSocketConnection* connection, void*, void* self) {
  auto* link = static_cast<PeerLink*>(self);
  if (!IsInstance(connection, link->m_executable)) {
    platform::Trace("Refused a peer connection from a process that is not an instance\n");
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
  link->Adopt(connection);
  return TRUE;
}

void PeerLink::ConnectToPeers() {
  GDir* dir = g_dir_open(m_folder.c_str(), 0, nullptr);
  if (!dir) return;
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kConnectTimeLimitSeconds);
  while (const gchar* name = g_dir_read_name(dir)) {
    pid_t owner = OwnerOfSocket(name);
    std::string path = m_folder + "/" + name;
    if (owner <= 0 || path == m_socketPath) continue;
    // The socket of an instance that has ended without removing it.
    if (kill(owner, 0) != 0 && errno == ESRCH) {
      g_unlink(path.c_str());
      continue;
    }
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    // The call may answer after the link has gone, even with a connection made just before: the
    // link's cancellable, kept with the call, says whether the link may still be touched.
    struct PendingConnect {
      PeerLink* link;
      GCancellable* cancellable;
    };
    g_socket_client_connect_async(
        client, G_SOCKET_CONNECTABLE(address), m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<PendingConnect> call(static_cast<PendingConnect*>(data));
          GError* error = nullptr;
          GSocketConnection* connection = g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
          bool gone = g_cancellable_is_cancelled(call->cancellable);
          g_object_unref(call->cancellable);
          if (!connection) {
            g_error_free(error);
            return;
          }
          if (!gone && IsInstance(connection, call->link->m_executable))
            call->link->Adopt(connection);
          else
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
          g_object_unref(connection);
        },
        new PendingConnect{this, G_CANCELLABLE(g_object_ref(m_cancellable))});
    g_object_unref(address);
  }
  g_object_unref(client);
  g_dir_close(dir);
}

void PeerLink::Adopt(GSocketConnection* socket) {
  // The time limit of connecting stays on the socket that GIO's client made: a peer is quiet for
  // as long as nothing changes, which is no reason to drop it.
  g_socket_set_timeout(g_socket_connection_get_socket(socket), 0);
  auto connection = std::make_shared<Connection>();
  connection->id = m_nextPeer++;
  connection->socket = G_SOCKET_CONNECTION(g_object_ref(socket));
  m_peers[connection->id] = connection;
  ReadNext(connection);
  m_signalPeerJoined.emit(connection->id);
}

void PeerLink::Drop(int peer) {
  auto found = m_peers.find(peer);
  if (found == m_peers.end()) return;
  std::shared_ptr<Connection> connection = found->second;
  m_peers.erase(found);
  if (connection->writeTimer) g_source_remove(connection->writeTimer);
  connection->writeTimer = 0;
  g_cancellable_cancel(connection->cancellable);
  // Closing a local socket does not wait for the other end.
  g_io_stream_close(G_IO_STREAM(connection->socket), nullptr, nullptr);
}

void PeerLink::ReadNext(const std::shared_ptr<Connection>& connection) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection->socket));
  g_input_stream_read_async(
      in, connection->buffer, sizeof connection->buffer, G_PRIORITY_DEFAULT, connection->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
        GError* error = nullptr;
        gssize size = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        if (error) g_error_free(error);
        if (g_cancellable_is_cancelled(call->connection->cancellable)) return;
        PeerLink* link = call->link;
        if (size <= 0) {
          link->Drop(call->connection->id);
          return;
        }
        auto messages = call->connection->reader.Feed(call->connection->buffer, static_cast<size_t>(size));
        if (call->connection->reader.Broken()) {
          link->Drop(call->connection->id);
          return;
        }
        link->ReadNext(call->connection);
        for (const auto& [kind, payload] : messages) link->m_signalMessage.emit(kind, payload);
      },
      new PendingCall{this, connection});
}

void PeerLink::Broadcast(const std::string& kind, const std::string& payload) {
  if (m_peers.empty()) return;
  std::string frame = EncodeFrame(kind, payload);
  // Dropping a peer changes the map, so the peers are taken first.
  std::vector<std::shared_ptr<Connection>> peers;
  for (const auto& [id, connection] : m_peers) peers.push_back(connection);
  for (const auto& connection : peers) Enqueue(connection, frame);
}

void PeerLink::Send(int peer, const std::string& kind, const std::string& payload) {
  auto found = m_peers.find(peer);
  if (found != m_peers.end()) Enqueue(found->second, EncodeFrame(kind, payload));
}

void PeerLink::Enqueue(const std::shared_ptr<Connection>& connection, const std::string& frame) {
  if (connection->queued + frame.size() > kMaxQueuedBytes) {
    platform::Trace("Dropped a peer that fell behind\n");
    Drop(connection->id);
    return;
  }
  connection->queue.push_back(frame);
  connection->queued += frame.size();
  if (!connection->writing) WriteNext(connection);
}

void PeerLink::WriteNext(const std::shared_ptr<Connection>& connection) {
  if (connection->queue.empty()) {
    connection->writing = false;
    return;
  }
  connection->writing = true;
  connection->sending = std::move(connection->queue.front());
  connection->queue.pop_front();
  connection->queued -= connection->sending.size();
  connection->writeTimer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kWriteTimeLimitSeconds,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<PendingCall*>(data);
        call->connection->writeTimer = 0;
        platform::Trace("Dropped a peer that took no message for %u s\n", kWriteTimeLimitSeconds);
        call->link->Drop(call->connection->id);
        return G_SOURCE_REMOVE;
      },
      new PendingCall{this, connection}, [](gpointer data) { delete static_cast<PendingCall*>(data); });
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection->socket));
  g_output_stream_write_all_async(
      out, connection->sending.data(), connection->sending.size(), G_PRIORITY_DEFAULT, connection->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
        GError* error = nullptr;
        bool written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
        if (error) g_error_free(error);
        if (g_cancellable_is_cancelled(call->connection->cancellable)) return;
        if (call->connection->writeTimer) g_source_remove(call->connection->writeTimer);
        call->connection->writeTimer = 0;
        if (!written) {
          call->link->Drop(call->connection->id);
          return;
        }
        call->link->WriteNext(call->connection);
      },
      new PendingCall{this, connection});
}

}  // namespace session
