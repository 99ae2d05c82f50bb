#include "cookie_sync.h"

#include <gio/gio.h>
#include <glibmm/main.h>
#include <webkit2/webkit2.h>

#include "session_peers.h"
#include "trace.h"

namespace session {
namespace {

// A new instance's first page waits this long for its launcher's cookies, then loads without them.
constexpr int kReceiveTimeLimitMs = 2000;
// A new instance that has not asked for its session by then is let go.
constexpr unsigned kHandOverTimeLimitSeconds = 5;

CookieValue ValueOf(SoupCookie* cookie) {
  CookieValue value;
  value.value = soup_cookie_get_value(cookie);
  GDateTime* expires = soup_cookie_get_expires(cookie);
  value.expires = expires ? g_date_time_to_unix(expires) : -1;
  value.secure = soup_cookie_get_secure(cookie);
  value.httpOnly = soup_cookie_get_http_only(cookie);
  value.sameSite = soup_cookie_get_same_site_policy(cookie);
  return value;
}

// The engine's cookie for an entry; a deleted one becomes a cookie that expired long ago, which
// removes the cookie of the same name, domain and path whatever its value here.
SoupCookie* SoupCookieOf(const CookieEntry& entry) {
  const CookieValue value = entry.value.value_or(CookieValue{"", 1});
  SoupCookie* cookie = soup_cookie_new(entry.key.name.c_str(), value.value.c_str(), entry.key.domain.c_str(),
                                       entry.key.path.c_str(), -1);
  if (value.expires >= 0) {
    GDateTime* expires = g_date_time_new_from_unix_utc(value.expires);
    soup_cookie_set_expires(cookie, expires);
    g_date_time_unref(expires);
  }
  soup_cookie_set_secure(cookie, value.secure);
  soup_cookie_set_http_only(cookie, value.httpOnly);
  soup_cookie_set_same_site_policy(cookie, static_cast<SoupSameSitePolicy>(value.sameSite));
  return cookie;
}

bool Cancelled(GError* error) {
  bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  return cancelled;
}

// One cookie written to the engine: the step it belongs to learns when the last one is in.
struct PendingWrites {
  CookieSync* sync;
  int left;
  std::function<void()> done;
};

std::string NewInstanceId() {
  g_autofree gchar* id = g_uuid_string_random();
  return id;
}

}  // namespace

CookieSync::CookieSync(WebKitCookieManager* manager, SessionPeers& peers)
    : m_manager(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))),
      m_peers(peers),
      m_table(NewInstanceId()),
      m_cancellable(g_cancellable_new()) {
  m_peers.signal_cookies_changed().connect(sigc::mem_fun(*this, &CookieSync::on_peers_cookies_changed));
  m_peers.signal_peer_joined().connect(sigc::mem_fun(*this, &CookieSync::on_peers_peer_joined));
  m_peers.SetSessionSource([this] { return m_table.All(); });
}

CookieSync::~CookieSync() {
  m_receiveTimer.disconnect();
  m_peers.SetSessionSource(nullptr);
  g_signal_handlers_disconnect_by_data(m_manager, this);
  g_cancellable_cancel(m_cancellable);
  g_object_unref(m_cancellable);
  g_object_unref(m_manager);
}

void CookieSync::ReceiveHandover(int channel, int timeLimitMs) {
  m_receiving = true;
  m_receiveTimer = Glib::signal_timeout().connect(
      [this] {
        platform::Trace("The launching instance handed over no cookies in time; the page loads without them\n");
        FinishHandover();
        return false;
      },
      timeLimitMs);
  m_launcher = std::make_shared<LaunchLink>(channel, LaunchLink::Side::Launched);
  m_launcher->AskSession([this](std::optional<HandedSession> session) { TakeHandover(std::move(session)); });
}

void CookieSync::TakeHandover(std::optional<HandedSession> session) {
  // Without an opener the channel has done its work; with one it links the two pages.
  if (session && session->opener) m_openerLink = m_launcher;
  Release(std::exchange(m_launcher, nullptr));
  std::optional<std::vector<CookieEntry>> entries = session ? std::optional(std::move(session->cookies)) : std::nullopt;
  if (!entries || entries->empty()) {
    FinishHandover();
    return;
  }
  // Applied before the engine's cookies are first read (Start): a reading from before would take
  // the handed-over cookies for deleted ones.
  Queue([this, entries = std::move(*entries)](std::function<void()> done) { ApplyEntries(entries, std::move(done)); });
  Queue([this](std::function<void()> done) {
    FinishHandover();
    done();
  });
}

void CookieSync::FinishHandover() {
  Start();
  if (!std::exchange(m_receiving, false)) return;
  m_receiveTimer.disconnect();
  m_handedOver.emit();
  m_handedOver.clear();
}

void CookieSync::WhenHandedOver(const sigc::slot<void()>& then) {
  if (m_receiving)
    m_handedOver.connect(then);
  else
    then();
}

void CookieSync::Start() {
  if (std::exchange(m_started, true)) return;
  g_signal_connect(m_manager, "changed", G_CALLBACK(OnCookiesChanged), this);
  QueueScan();
}

std::shared_ptr<LaunchLink> CookieSync::HandOver(int channel) {
  // The link is held until the new instance has its answer and ends the channel, or for the time
  // limit; one still held when this instance ends is ended with it, so that the new instance hears
  // the end at once instead of waiting out its own time limit.
  auto link = std::make_shared<LaunchLink>(channel, LaunchLink::Side::Launcher);
  m_handOvers.insert(link);
  std::weak_ptr<LaunchLink> weak = link;
  link->signal_ended().connect(sigc::track_obj([this, weak] { Release(weak.lock()); }, *this));
  Glib::signal_timeout().connect_seconds_once(sigc::track_obj([this, weak] { Release(weak.lock()); }, *this),
                                              kHandOverTimeLimitSeconds);
  // The engine is asked again, so that a cookie set just before the launch is among them.
  QueueScan();
  Queue([this, weak](std::function<void()> done) {
    if (auto link = weak.lock()) link->SetCookies(m_table.All());
    done();
  });
  return link;
}

void CookieSync::Release(const std::shared_ptr<LaunchLink>& link) {
  if (!link) return;
  m_handOvers.erase(link);
  // The last reference may be this one, taken inside the link's own signal.
  Glib::signal_idle().connect_once([link] {});
}

void CookieSync::OnCookiesChanged(WebKitCookieManager*, void* self) { static_cast<CookieSync*>(self)->QueueScan(); }

void CookieSync::Queue(Step step) {
  m_steps.push_back(std::move(step));
  if (!m_running) RunNext();
}

void CookieSync::RunNext() {
  if (m_steps.empty()) {
    m_running = false;
    return;
  }
  m_running = true;
  Step step = std::move(m_steps.front());
  m_steps.pop_front();
  step([this] { RunNext(); });
}

void CookieSync::QueueScan() {
  // One scan waiting is enough: it reads whatever changed until it runs.
  if (std::exchange(m_scanQueued, true)) return;
  Queue([this](std::function<void()> done) {
    m_scanQueued = false;
    Scan(std::move(done));
  });
}

void CookieSync::Scan(std::function<void()> done) {
  struct Call {
    CookieSync* sync;
    std::function<void()> done;
  };
  webkit_cookie_manager_get_all_cookies(
      m_manager, m_cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
        if (error) {
          // A failed reading says nothing about the cookies: they are read again at the next change.
          if (!Cancelled(error)) call->done();
          return;
        }
        CookieSync* sync = call->sync;
        // Expired cookies may still be listed until the engine removes them: they are gone.
        CookieJar jar;
        for (GList* item = cookies; item; item = item->next) {
          auto* cookie = static_cast<SoupCookie*>(item->data);
          GDateTime* expires = soup_cookie_get_expires(cookie);
          GDateTime* now = g_date_time_new_now_utc();
          if (!expires || g_date_time_compare(expires, now) > 0)
            jar[{soup_cookie_get_name(cookie), soup_cookie_get_domain(cookie), soup_cookie_get_path(cookie)}] =
                ValueOf(cookie);
          g_date_time_unref(now);
        }
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        std::vector<CookieEntry> changes = sync->m_table.Observe(jar);
        if (!changes.empty()) sync->m_peers.EmitCookiesChanged(changes);
        call->done();
      },
      new Call{this, std::move(done)});
}

void CookieSync::ApplyEntries(const std::vector<CookieEntry>& entries, std::function<void()> done) {
  auto* pending = new PendingWrites{this, 1, std::move(done)};
  auto finishOne = [](PendingWrites* pending) {
    if (--pending->left > 0) return;
    pending->done();
    delete pending;
  };
  for (const CookieEntry& entry : entries) {
    if (!m_table.Merge(entry)) continue;
    SoupCookie* cookie = SoupCookieOf(entry);
    ++pending->left;
    webkit_cookie_manager_add_cookie(
        m_manager, cookie, m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
          auto* pending = static_cast<PendingWrites*>(data);
          if (Cancelled(error)) {
            // The sync has gone: the writes still out each give back their share.
            if (--pending->left == 0) delete pending;
            return;
          }
          if (--pending->left > 0) return;
          pending->done();
          delete pending;
        },
        pending);
    soup_cookie_free(cookie);
  }
  finishOne(pending);
}

void CookieSync::on_peers_cookies_changed(const std::vector<CookieEntry>& entries) {
  Queue([this, entries](std::function<void()> done) { ApplyEntries(entries, std::move(done)); });
}

void CookieSync::on_peers_peer_joined(int peer) {
  // A peer started on its own (not by this instance) learns the cookies of the session.
  Queue([this, peer](std::function<void()> done) {
    m_peers.EmitCookiesChanged(m_table.All(), peer);
    done();
  });
}

std::unique_ptr<CookieSync> JoinEngineSession(WebKitCookieManager* manager, SessionPeers& peers, int channel) {
  auto sync = std::make_unique<CookieSync>(manager, peers);
  if (channel >= 0)
    sync->ReceiveHandover(channel, kReceiveTimeLimitMs);
  else
    sync->Start();
  return sync;
}

}  // namespace session
