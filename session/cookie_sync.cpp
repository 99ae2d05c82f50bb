#include "cookie_sync.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <glibmm/main.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>

#include "QuorvaneView.h"
#include "cookie_handover.h"
#include "peer_link.h"
#include "trace.h"
#include "web_engine_internal.h"

namespace session {
namespace {

// A hand-over that the new instance has not taken by then is given up.
constexpr guint kHandOverTimeLimitSeconds = 5;
// A new instance's first page waits this long for its launcher's cookies, then loads without them.
constexpr int kReceiveTimeLimitMs = 2000;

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

// A hand-over on its way to a new instance: the connection and the bytes live until written.
struct HandOverWrite {
  GSocketConnection* connection;
  GCancellable* cancellable;
  std::string bytes;
  guint timer = 0;
};

void FinishHandOver(HandOverWrite* write) {
  if (write->timer) g_source_remove(write->timer);
  g_io_stream_close(G_IO_STREAM(write->connection), nullptr, nullptr);
  g_object_unref(write->connection);
  g_object_unref(write->cancellable);
  delete write;
}

// Writes bytes to the channel without blocking, and closes it.
void WriteHandOver(int channel, std::string bytes) {
  GSocket* socket = g_socket_new_from_fd(channel, nullptr);
  if (!socket) {
    close(channel);
    return;
  }
  auto* write =
      new HandOverWrite{g_socket_connection_factory_create_connection(socket), g_cancellable_new(), std::move(bytes)};
  g_object_unref(socket);
  write->timer = g_timeout_add_seconds(
      kHandOverTimeLimitSeconds,
      [](gpointer data) -> gboolean {
        auto* write = static_cast<HandOverWrite*>(data);
        write->timer = 0;
        g_cancellable_cancel(write->cancellable);
        return G_SOURCE_REMOVE;
      },
      write);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(write->connection));
  g_output_stream_write_all_async(
      out, write->bytes.data(), write->bytes.size(), G_PRIORITY_DEFAULT, write->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
        FinishHandOver(static_cast<HandOverWrite*>(data));
      },
      write);
}

std::string NewInstanceId() {
  gchar* id = g_uuid_string_random();
  std::string text = id;
  g_free(id);
  return text;
}

}  // namespace

CookieSync::CookieSync(WebKitCookieManager* manager, PeerLink& link)
    : m_manager(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))),
      m_link(link),
      m_table(NewInstanceId()),
      m_cancellable(g_cancellable_new()) {
  m_link.signal_message().connect(sigc::mem_fun(*this, &CookieSync::on_peer_message));
  m_link.signal_peer_joined().connect(sigc::mem_fun(*this, &CookieSync::on_peer_joined));
}

CookieSync::~CookieSync() {
  m_receiveTimer.disconnect();
  if (m_handsOver) CQuorvaneView::SetLaunchHandover(nullptr);
  g_signal_handlers_disconnect_by_data(m_manager, this);
  g_cancellable_cancel(m_cancellable);
  g_object_unref(m_cancellable);
  g_object_unref(m_manager);
}

namespace {

// What is read from the launcher's channel until its end; the sync learns of it unless it has gone.
struct HandoverRead {
  GInputStream* in = nullptr;
  GCancellable* cancellable = nullptr;
  std::function<void(std::optional<std::string>)> done;
  std::string bytes;
  char buffer[16384];
};

void ReadHandoverChunk(HandoverRead* read) {
  g_input_stream_read_async(
      read->in, read->buffer, sizeof read->buffer, G_PRIORITY_DEFAULT, read->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* read = static_cast<HandoverRead*>(data);
        GError* error = nullptr;
        gssize size = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        if (size > 0) {
          read->bytes.append(read->buffer, size_t(size));
          ReadHandoverChunk(read);
          return;
        }
        // Nothing is taken in part: a channel that fails before its end hands over nothing.
        bool cancelled = Cancelled(error) || g_cancellable_is_cancelled(read->cancellable);
        if (!cancelled) read->done(size == 0 ? std::optional<std::string>(std::move(read->bytes)) : std::nullopt);
        g_object_unref(read->in);
        g_object_unref(read->cancellable);
        delete read;
      },
      read);
}

}  // namespace

void CookieSync::ReceiveHandover(int channel, int timeLimitMs) {
  m_receiving = true;
  // The launcher writes as it starts us: the whole hand-over is most often there already, and with
  // nothing to apply the first page is not held back at all.
  fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
  std::string bytes;
  for (;;) {
    char buffer[16384];
    ssize_t size = read(channel, buffer, sizeof buffer);
    if (size > 0) {
      bytes.append(buffer, size_t(size));
    } else if (size < 0 && errno == EINTR) {
      continue;
    } else {
      if (size == 0 || errno != EAGAIN) {
        close(channel);
        TakeHandover(size == 0 ? std::optional<std::string>(std::move(bytes)) : std::nullopt);
        return;
      }
      break;
    }
  }
  m_receiveTimer = Glib::signal_timeout().connect(
      [this] {
        platform::Trace("The launching instance handed over no cookies in time; the page loads without them\n");
        FinishHandover();
        return false;
      },
      timeLimitMs);
  auto* pending = new HandoverRead;
  pending->in = g_unix_input_stream_new(channel, TRUE);
  pending->cancellable = G_CANCELLABLE(g_object_ref(m_cancellable));
  pending->bytes = std::move(bytes);
  pending->done = [this](std::optional<std::string> bytes) { TakeHandover(std::move(bytes)); };
  ReadHandoverChunk(pending);
}

void CookieSync::TakeHandover(std::optional<std::string> bytes) {
  std::optional<std::vector<CookieEntry>> entries = bytes ? DecodeEntries(*bytes) : std::nullopt;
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

void CookieSync::HandOver(int channel) {
  // The engine is asked again, so that a cookie set just before the launch is among them.
  QueueScan();
  // A hand-over still waiting when this instance ends closes the channel all the same, so that
  // the new instance reads its end at once instead of waiting out its time limit.
  std::shared_ptr<int> owned(new int(channel), [](int* fd) {
    if (*fd >= 0) close(*fd);
    delete fd;
  });
  Queue([this, owned](std::function<void()> done) {
    WriteHandOver(std::exchange(*owned, -1), EncodeEntries(m_table.All()));
    done();
  });
}

void CookieSync::HandOverAtLaunch() {
  m_handsOver = true;
  CQuorvaneView::SetLaunchHandover([this](int channel) { HandOver(channel); });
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
        if (!changes.empty()) {
          sync->m_link.Broadcast(kCookiesMessage, EncodeEntries(changes));
        }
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

void CookieSync::on_peer_message(const std::string& kind, const std::string& payload) {
  if (kind != kCookiesMessage) return;
  std::optional<std::vector<CookieEntry>> entries = DecodeEntries(payload);
  if (!entries) {
    platform::Trace("A peer sent cookies that cannot be read\n");
    return;
  }
  Queue([this, entries = std::move(*entries)](std::function<void()> done) { ApplyEntries(entries, std::move(done)); });
}

void CookieSync::on_peer_joined(int peer) {
  // A peer started on its own (not by this instance) learns the cookies of the session.
  Queue([this, peer](std::function<void()> done) {
    m_link.Send(peer, kCookiesMessage, EncodeEntries(m_table.All()));
    done();
  });
}

std::unique_ptr<CookieSync> JoinEngineSession(PeerLink& link) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(WebEngineContext());
  auto sync = std::make_unique<CookieSync>(webkit_website_data_manager_get_cookie_manager(data), link);
  int channel = TakeHandoverChannel();
  if (channel >= 0)
    sync->ReceiveHandover(channel, kReceiveTimeLimitMs);
  else
    sync->Start();
  sync->HandOverAtLaunch();
  return sync;
}

}  // namespace session
