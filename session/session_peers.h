// The running instances of this user as one web session, over GDBus: each serves the session
// interface (res/session/com.merrowind.Quorvane.Session.xml) with a server of its own on a socket in
// a folder only the user can enter, and connects to those already there as it starts. GDBus
// authenticates every connection as the same user and carries the messages whole and in order.
//
// What a peer is: any process of this user. The folder and the server keep every other user out;
// a process of the same user can already read the session's files and trace the instances, so no
// check here could keep it out, and none is claimed.
#pragma once

#include <sigc++/sigc++.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cookie_state.h"
#include "instance_folder.h"
#include "storage_store.h"

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusServer GDBusServer;
typedef struct _GVariant GVariant;
typedef struct _GDBusNodeInfo GDBusNodeInfo;

namespace session {

class SessionPeers {
 public:
  // Listens in folder (made the user's alone when missing) and connects to every instance
  // listening there already, without waiting for any of them.
  explicit SessionPeers(const std::string& folder = MeetingFolder());
  ~SessionPeers();
  SessionPeers(const SessionPeers&) = delete;
  SessionPeers& operator=(const SessionPeers&) = delete;

  // What GetSession answers: every cookie the session knows here. Without one it answers none.
  void SetSessionSource(std::function<std::vector<CookieEntry>()> source) { m_source = std::move(source); }

  // CookiesChanged to every peer, or to the one peer that signal_peer_joined numbered.
  void EmitCookiesChanged(const std::vector<CookieEntry>& cookies, int peer = 0);
  // StorageChanged to every peer.
  void EmitStorageChanged(const StorageChange& change);
  // Broadcast to every peer: a BroadcastChannel message (see the interface) a page of origin posted.
  void EmitBroadcast(const std::string& origin, const std::string& message);

  sigc::signal<void(const std::vector<CookieEntry>&)>& signal_cookies_changed() { return m_cookiesChanged; }
  sigc::signal<void(const StorageChange&)>& signal_storage_changed() { return m_storageChanged; }
  sigc::signal<void(const std::string&, const std::string&)>& signal_broadcast() { return m_broadcast; }
  // A peer has connected, either way; its number for EmitCookiesChanged.
  sigc::signal<void(int)>& signal_peer_joined() { return m_peerJoined; }

  // Whether this instance listens for peers (false when the folder or the socket cannot be had).
  bool Listening() const { return m_server != nullptr; }
  size_t PeerCount() const { return m_peers.size(); }
  // The socket this instance listens on.
  const std::string& SocketPath() const { return m_socketPath; }

 private:
  struct Peer;
  static int OnNewConnection(GDBusServer*, GDBusConnection* connection, void* self);
  void ConnectToPeers();
  void Adopt(GDBusConnection* connection);
  void Drop(int peer);
  void Emit(const char* signal, GVariant* parameters, int peer);

  std::string m_folder;
  std::string m_socketPath;
  GDBusServer* m_server = nullptr;
  GCancellable* m_cancellable = nullptr;
  GDBusNodeInfo* m_interface = nullptr;
  std::function<GVariant*()> m_answer;
  int m_nextPeer = 1;
  std::map<int, Peer> m_peers;
  std::function<std::vector<CookieEntry>()> m_source;
  sigc::signal<void(const std::vector<CookieEntry>&)> m_cookiesChanged;
  sigc::signal<void(const StorageChange&)> m_storageChanged;
  sigc::signal<void(const std::string&, const std::string&)> m_broadcast;
  sigc::signal<void(int)> m_peerJoined;
};

}  // namespace session
