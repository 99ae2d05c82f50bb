// One web session across the instances: the engine's cookies are handed to every instance this
// one starts, and every change made here is sent to the running peers, theirs applied here. The
// view asks it to hand the cookies over as it launches an instance.
#pragma once

#include <sigc++/sigc++.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cookie_state.h"
#include "launch_link.h"

typedef struct _GCancellable GCancellable;
typedef struct _WebKitCookieManager WebKitCookieManager;

namespace session {

class SessionPeers;

class CookieSync : public sigc::trackable {
 public:
  // Follows manager's cookies and exchanges them with peers (which must outlive this).
  CookieSync(WebKitCookieManager* manager, SessionPeers& peers);
  ~CookieSync();
  CookieSync(const CookieSync&) = delete;
  CookieSync& operator=(const CookieSync&) = delete;

  // Asks the launching instance for its session on channel (this process's end) and puts its
  // cookies into the engine, without waiting: the instance builds its window meanwhile. The
  // hand-over counts as done when the engine has them all, or after timeLimitMs (a launcher that
  // hangs).
  void ReceiveHandover(int channel, int timeLimitMs);
  // Once handed over: the link to the launcher when this instance's page has the launcher's page as
  // its opener, else null. The caller takes it: the link ends when its last holder lets go.
  std::shared_ptr<LaunchLink> TakeOpenerLink() { return std::exchange(m_openerLink, nullptr); }
  // Calls then once the hand-over is done (at once when there is none): the first page must not be
  // requested without the cookies. A slot of a destroyed object is not called.
  void WhenHandedOver(const sigc::slot<void()>& then);
  // Starts following the engine's changes: records its cookies as they are now.
  void Start();
  // Serves every cookie of this instance, as the engine has them now, on channel (this side of a
  // new instance's channel) until the new instance has them; gives up after a few seconds. The
  // link, whose owner says whether the launcher's page is the new one's opener (SetOpener); the
  // session holds it only until it has answered.
  std::shared_ptr<LaunchLink> HandOver(int channel);

 private:
  using Step = std::function<void(std::function<void()> done)>;
  // The engine's cookies are read and written one step at a time, so that a reading never mixes
  // with a peer's change being applied (it would take the old value for a change of ours).
  void Queue(Step step);
  void RunNext();
  void QueueScan();
  void Scan(std::function<void()> done);
  void ApplyEntries(const std::vector<CookieEntry>& entries, std::function<void()> done);
  void on_peers_cookies_changed(const std::vector<CookieEntry>& entries);
  void on_peers_peer_joined(int peer);
  // What the launcher handed over (nullopt when it failed): applied, then done.
  void TakeHandover(std::optional<HandedSession> session);
  // Lets go of a link on the main loop (it may be in one of its own signals).
  void Release(const std::shared_ptr<LaunchLink>& link);
  // The hand-over is done (or given up): the engine's cookies are followed from now on, and the
  // first page may load.
  void FinishHandover();
  static void OnCookiesChanged(WebKitCookieManager*, void* self);

  WebKitCookieManager* m_manager;
  SessionPeers& m_peers;
  CookieTable m_table;
  GCancellable* m_cancellable;
  std::deque<Step> m_steps;
  bool m_running = false;
  bool m_scanQueued = false;
  bool m_started = false;
  bool m_receiving = false;
  // The launch links this instance still answers, and the one to its own launcher.
  std::set<std::shared_ptr<LaunchLink>> m_handOvers;
  std::shared_ptr<LaunchLink> m_launcher;
  std::shared_ptr<LaunchLink> m_openerLink;
  sigc::signal<void()> m_handedOver;
  sigc::connection m_receiveTimer;
};

// This process's engine (its cookie manager) joined to the session: the cookies handed over at its
// launch (if any) are on their way into the engine (see WhenHandedOver), and changes are exchanged
// with the peers from then on.
// channel: what the launching instance handed over (TakeHandoverChannel), -1 for none.
std::unique_ptr<CookieSync> JoinEngineSession(WebKitCookieManager* manager, SessionPeers& peers, int channel);

}  // namespace session
