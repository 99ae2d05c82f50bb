// The running instances of this program and this user, authenticated: each listens on a socket
// of its own in a folder only the user can enter, connects to those already there at its start,
// and takes a connection only from a process of the same user running the same executable.
#pragma once

#include <sigc++/sigc++.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GSocketConnection GSocketConnection;
typedef struct _GSocketService GSocketService;

namespace session {

class PeerLink {
 public:
  // Listens in folder (made the user's alone when missing) and connects to every instance
  // listening there already, without waiting for any of them.
  explicit PeerLink(const std::string& folder = DefaultFolder());
  ~PeerLink();
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  // Where the instances of this user meet: a folder of the user's runtime folder.
  static std::string DefaultFolder();

  // Sends payload to every running peer; never blocks. A peer that does not take what it is sent
  // within a few seconds, or falls far behind, is dropped.
  void Broadcast(const std::string& kind, const std::string& payload);
  // Sends to one peer, by the number signal_peer_joined gave it.
  void Send(int peer, const std::string& kind, const std::string& payload);
  // A message from an authenticated peer: its kind and payload.
  sigc::signal<void(const std::string&, const std::string&)>& signal_message() { return m_signalMessage; }
  // A peer has connected (either way) and proved to be an instance; its number for Send.
  sigc::signal<void(int)>& signal_peer_joined() { return m_signalPeerJoined; }

  // Whether this instance listens for peers (false when the folder cannot be had).
  bool Listening() const { return m_service != nullptr; }
  size_t PeerCount() const { return m_peers.size(); }

 private:
  struct Connection;
  struct PendingCall;
  static int OnIncoming(GSocketService*, GSocketConnection* connection, void* source, void* self);
  void ConnectToPeers();
  void Adopt(GSocketConnection* connection);
  void Drop(int peer);
  void ReadNext(const std::shared_ptr<Connection>& connection);
  void WriteNext(const std::shared_ptr<Connection>& connection);
  void Enqueue(const std::shared_ptr<Connection>& connection, const std::string& frame);

  std::string m_folder;
  std::string m_socketPath;
  std::string m_executable;
  GSocketService* m_service = nullptr;
  GCancellable* m_cancellable = nullptr;
  int m_nextPeer = 1;
  std::map<int, std::shared_ptr<Connection>> m_peers;
  sigc::signal<void(const std::string&, const std::string&)> m_signalMessage;
  sigc::signal<void(int)> m_signalPeerJoined;
};

}  // namespace session
