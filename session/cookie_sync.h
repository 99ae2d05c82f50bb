// One web session across the instances: the engine's cookies are handed to every instance this
// one starts, and every change made here is sent to the running peers, theirs applied here.
#pragma once

#include <sigc++/sigc++.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cookie_state.h"

typedef struct _GCancellable GCancellable;
typedef struct _WebKitCookieManager WebKitCookieManager;

namespace session {

class PeerLink;

// The kind of the peer messages that carry cookies.
constexpr const char* kCookiesMessage = "cookies";

class CookieSync {
 public:
  // Follows manager's cookies and exchanges them through link (which must outlive this).
  CookieSync(WebKitCookieManager* manager, PeerLink& link);
  ~CookieSync();
  CookieSync(const CookieSync&) = delete;
  CookieSync& operator=(const CookieSync&) = delete;

  // Reads the cookies a launching instance hands over on channel (this process's end) and puts
  // them into the engine, without waiting: the instance builds its window meanwhile. The hand-over
  // counts as done when the engine has them all, or after timeLimitMs (a launcher that hangs).
  void ReceiveHandover(int channel, int timeLimitMs);
  // Calls then once the hand-over is done (at once when there is none): the first page must not be
  // requested without the cookies. A slot of a destroyed object is not called.
  void WhenHandedOver(const sigc::slot<void()>& then);
  // Starts following the engine's changes: records its cookies as they are now.
  void Start();
  // Writes every cookie of this instance, as the engine has them now, to channel (this side of a
  // new instance's channel) and closes it; gives up after a few seconds.
  void HandOver(int channel);
  // From now on until this is destroyed, every instance the view launches is handed this
  // instance's cookies.
  void HandOverAtLaunch();

 private:
  using Step = std::function<void(std::function<void()> done)>;
  // The engine's cookies are read and written one step at a time, so that a reading never mixes
  // with a peer's change being applied (it would take the old value for a change of ours).
  void Queue(Step step);
  void RunNext();
  void QueueScan();
  void Scan(std::function<void()> done);
  void ApplyEntries(const std::vector<CookieEntry>& entries, std::function<void()> done);
  void on_peer_message(const std::string& kind, const std::string& payload);
  void on_peer_joined(int peer);
  // What the launcher handed over (nullopt when the channel failed): applied, then done.
  void TakeHandover(std::optional<std::string> bytes);
  // The hand-over is done (or given up): the engine's cookies are followed from now on, and the
  // first page may load.
  void FinishHandover();
  static void OnCookiesChanged(WebKitCookieManager*, void* self);

  WebKitCookieManager* m_manager;
  PeerLink& m_link;
  CookieTable m_table;
  GCancellable* m_cancellable;
  std::deque<Step> m_steps;
  bool m_running = false;
  bool m_scanQueued = false;
  bool m_started = false;
  bool m_handsOver = false;
  bool m_receiving = false;
  sigc::signal<void()> m_handedOver;
  sigc::connection m_receiveTimer;
};

// This process's engine joined to the session: the cookies handed over at its launch (if any) are
// on their way into the engine (see WhenHandedOver), changes are exchanged with link's peers from
// then on, and every instance launched from here is handed the cookies.
std::unique_ptr<CookieSync> JoinEngineSession(PeerLink& link);

}  // namespace session
