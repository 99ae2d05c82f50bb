// One web session across the instances: the engine's cookies are handed to every instance this
// one starts, and every change made here is sent to the running peers, theirs applied here.
#pragma once

#include <deque>
#include <functional>
#include <memory>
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

  // Puts the cookies a launching instance handed over (EncodeEntries bytes) into the engine and
  // runs the main loop until it has them all, or timeLimitMs has passed: the first page must not
  // be requested without them.
  void ApplyHandover(const std::string& bytes, int timeLimitMs);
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
};

// This process's engine joined to the session: the cookies handed over at its launch (if any) are
// in the engine when this returns, changes are exchanged with link's peers from then on, and every
// instance launched from here is handed the cookies.
std::unique_ptr<CookieSync> JoinEngineSession(PeerLink& link);

}  // namespace session
