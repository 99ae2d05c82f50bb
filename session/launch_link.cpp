/*
 * Carries D-Bus messages between two processes over an already connected socket, without a bus.
 * The constructor wraps the channel and connects asynchronously; OnConnected then registers the
 * object (launcher only) and the signal handlers before it lets messages through. A GetSession
 * call waits in m_asked until SetCookies and SetOpener have both come, while AskSession keeps its
 * callback in m_askDone until the reply, the time limit or End takes it. Callbacks under way hold
 * the cancellable, by which they tell whether the link still exists.
 */
#include "launch_link.h"

#include <gio/gio.h>
#include <glibmm/main.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "session_interface.h"
#include "session_wire.h"
#include "trace.h"

namespace session {
namespace {

// A new instance whose launcher has not answered by then loads without the cookies (it stopped
// waiting long before, see CookieSync).
constexpr int kAskTimeLimitMs = 5000;
// The reply type AskSession expects: an array of cookie structs, then the opener flag. It must
// match the format in AnswerIfReady, or GDBus fails the call instead of returning the reply.
constexpr const char* kAnswerType = "(a(ayayaybayxbbits)b)";

// Takes over channel: the GSocket owns the descriptor once made, so it is closed by hand only when
// that fails.
GIOStream* StreamOf(int channel) {
  g_autoptr(GSocket) socket = g_socket_new_from_fd(channel, nullptr);
  if (!socket) {
    close(channel);
    return nullptr;
  }
  return G_IO_STREAM(g_socket_connection_factory_create_connection(socket));
}

// D-Bus strings must be UTF-8. With a length given, a zero byte fails the check too, so text that
// passes is not cut short by c_str().
bool IsText(const std::string& text) { return g_utf8_validate(text.data(), gssize(text.size()), nullptr); }

}  // namespace

LaunchLink::LaunchLink(int channel, Side side)
    : m_side(side),
      m_cancellable(g_cancellable_new()),
      m_interface(side == Side::Launcher ? LoadSessionInterface() : nullptr) {
  GIOStream* stream = StreamOf(channel);
  if (!stream || (side == Side::Launcher && !m_interface)) {
    if (stream) g_object_unref(stream);
    // Ended from the main loop, so that whoever made the link can connect to it first.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { End(); }, *this));
    return;
  }
  g_autofree gchar* guid = side == Side::Launcher ? g_dbus_generate_guid() : nullptr;
  // The messages wait until the object and the subscriptions are in place (OnConnected), so that a
  // call or a signal that comes at once is not missed.
  auto flags =
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING |
                           (side == Side::Launcher ? G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                                         G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER
                                                   : G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT));
  // The callback may run after the link is destroyed, so it carries its own reference to the
  // cancellable and looks at that before it touches link.
  struct Pending {
    LaunchLink* link;
    GCancellable* cancellable;
  };
  g_dbus_connection_new(
      stream, guid, flags, nullptr, m_cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        g_autoptr(GDBusConnection) connection = g_dbus_connection_new_finish(result, nullptr);
        bool gone = g_cancellable_is_cancelled(pending->cancellable);
        g_object_unref(pending->cancellable);
        if (gone) {
          // The connection may have been completed before the cancelling took effect. No link is
          // left to hold it, so it is closed here.
          if (connection) g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
          return;
        }
        if (connection)
          pending->link->OnConnected(connection);
        else
          pending->link->End();
      },
      new Pending{this, G_CANCELLABLE(g_object_ref(m_cancellable))});
  g_object_unref(stream);
}

LaunchLink::~LaunchLink() {
  // Callbacks still under way find the cancellable cancelled and leave this object alone.
  g_cancellable_cancel(m_cancellable);
  g_object_unref(m_cancellable);
  // The timer's callback holds a bare this, so it must not outlive the link.
  m_timeLimit.disconnect();
  // Calls still waiting get an error, so that the new instance need not wait out its time limit.
  // This comes before the flush below, which sends it.
  for (GDBusMethodInvocation* invocation : m_asked)
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "The launching instance has ended");
  if (m_connection) {
    if (m_object) g_dbus_connection_unregister_object(m_connection, m_object);
    g_dbus_connection_signal_unsubscribe(m_connection, m_messages);
    g_dbus_connection_signal_unsubscribe(m_connection, m_closes);
    g_signal_handler_disconnect(m_connection, m_closed);
    // What was sent goes first: a request to close must reach the pop-up.
    g_dbus_connection_flush(
        m_connection, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          // This runs after the link is gone and uses only the connection. The reference taken in
          // OnConnected is dropped here, once the close has been started.
          g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
          g_dbus_connection_close(G_DBUS_CONNECTION(source), nullptr, nullptr, nullptr);
          g_object_unref(source);
        },
        nullptr);
  }
  if (m_interface) g_dbus_node_info_unref(m_interface);
}

void LaunchLink::OnConnected(GDBusConnection* connection) {
  m_connection = G_DBUS_CONNECTION(g_object_ref(connection));
  m_closed = g_signal_connect_swapped(connection, "closed", G_CALLBACK(+[](LaunchLink* link) { link->End(); }), this);
  if (m_side == Side::Launcher) {
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
           gpointer self) { OnMethodCall(connection, sender, path, interface, method, parameters, invocation, self); },
        nullptr,
        nullptr,
        {}};
    m_object = g_dbus_connection_register_object(connection, kSessionPath,
                                                 g_dbus_node_info_lookup_interface(m_interface, kSessionInterface),
                                                 &vtable, this, nullptr, nullptr);
  }
  // No sender is given, since a peer-to-peer connection has no bus names to match.
  m_messages = g_dbus_connection_signal_subscribe(
      connection, nullptr, kSessionInterface, "PostMessage", kSessionPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer self) {
        // The other side chooses a signal's signature, and g_variant_get needs the exact type, so
        // anything else is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
        const gchar *data, *origin, *targetOrigin;
        // The & borrows the strings from parameters: they last only as long as this call, and a
        // listener that keeps them must copy.
        g_variant_get(parameters, "(&s&s&s)", &data, &origin, &targetOrigin);
        static_cast<LaunchLink*>(self)->m_message.emit(data, origin, targetOrigin);
      },
      this, nullptr);
  m_closes = g_dbus_connection_signal_subscribe(
      connection, nullptr, kSessionInterface, "Close", kSessionPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
        static_cast<LaunchLink*>(self)->m_closeRequested.emit();
      },
      this, nullptr);
  g_dbus_connection_start_message_processing(connection);
  // An AskSession made before the connection was ready only stored its callback; calling it again
  // now sends the request. If the time limit ran out meanwhile, m_askDone is null and nothing is
  // asked.
  if (m_side == Side::Launched && m_askDone) AskSession(std::move(m_askDone));
}

void LaunchLink::OnMethodCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                              GDBusMethodInvocation* invocation, void* self) {
  // GDBus has checked the method and its arguments against the interface: GetSession is all.
  auto* link = static_cast<LaunchLink*>(self);
  link->m_asked.push_back(invocation);
  link->AnswerIfReady();
}

void LaunchLink::SetCookies(std::vector<CookieEntry> cookies) {
  m_cookies = std::move(cookies);
  AnswerIfReady();
}

void LaunchLink::SetOpener(bool opener) {
  m_opener = opener;
  AnswerIfReady();
}

void LaunchLink::AnswerIfReady() {
  // Both are optionals, so that false or an empty cookie list counts as an answer. After
  // SetOpener(false) alone, m_cookies is still unset and nothing is sent; SetCookies then releases
  // the reply.
  if (!m_cookies || !m_opener) return;
  // Replying consumes an invocation, so m_asked is emptied as it is read and the destructor cannot
  // answer one again. The two parts stay, so a later GetSession is answered at once.
  for (GDBusMethodInvocation* invocation : std::exchange(m_asked, {}))
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ayayaybayxbbits)b)", CookieListValue(*m_cookies), gboolean(*m_opener)));
}

void LaunchLink::AskSession(std::function<void(std::optional<HandedSession>)> done) {
  if (m_hasEnded) {
    done(std::nullopt);
    return;
  }
  // The timer is not restarted when OnConnected calls again, so connecting counts towards the
  // limit: after 2 s of connecting, 3 s are left for the answer.
  if (!m_timeLimit.connected()) {
    m_timeLimit = Glib::signal_timeout().connect(
        [this] {
          if (auto asked = std::exchange(m_askDone, nullptr)) asked(std::nullopt);
          return false;
        },
        kAskTimeLimitMs);
  }
  // The timer, the reply and End each take m_askDone with exchange, so whichever comes first calls
  // done and the others find it null.
  m_askDone = std::move(done);
  if (!m_connection) return;
  struct Call {
    LaunchLink* link;
    GCancellable* cancellable;
  };
  g_dbus_connection_call(
      m_connection, nullptr, kSessionPath, kSessionInterface, "GetSession", nullptr, G_VARIANT_TYPE(kAnswerType),
      G_DBUS_CALL_FLAGS_NONE, kAskTimeLimitMs, m_cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // As when connecting, link may be gone by now; only the cancellable is sure to be valid.
        bool gone = g_cancellable_is_cancelled(call->cancellable);
        g_object_unref(call->cancellable);
        if (gone) return;
        std::optional<HandedSession> session;
        if (reply) {
          g_autoptr(GVariant) cookies = g_variant_get_child_value(reply, 0);
          g_autoptr(GVariant) opener = g_variant_get_child_value(reply, 1);
          // A cookie list that cannot be read leaves session empty, which done receives as a
          // failure.
          if (auto list = CookieListOf(cookies))
            session = HandedSession{std::move(*list), bool(g_variant_get_boolean(opener))};
        } else {
          platform::Trace("The launching instance handed over no session: %s\n", error->message);
        }
        LaunchLink* link = call->link;
        link->m_timeLimit.disconnect();
        if (auto asked = std::exchange(link->m_askDone, nullptr)) asked(std::move(session));
      },
      new Call{this, G_CANCELLABLE(g_object_ref(m_cancellable))});
}

void LaunchLink::Emit(const char* signal, GVariant* parameters) {
  // Takes over the floating reference, so that parameters are freed even when nothing is sent.
  g_autoptr(GVariant) sunk = g_variant_ref_sink(parameters);
  // A signal sent before the connection is made, or after the end, is dropped and not kept for
  // later.
  if (m_connection && !m_hasEnded)
    g_dbus_connection_emit_signal(m_connection, nullptr, kSessionPath, kSessionInterface, signal, sunk, nullptr);
}

void LaunchLink::Post(const std::string& data, const std::string& origin, const std::string& targetOrigin) {
  if (!IsText(data) || !IsText(origin) || !IsText(targetOrigin)) return;
  Emit("PostMessage", g_variant_new("(sss)", data.c_str(), origin.c_str(), targetOrigin.c_str()));
}

void LaunchLink::RequestClose() { Emit("Close", g_variant_new_tuple(nullptr, 0)); }

void LaunchLink::End() {
  // A failed start, a failed connection and the closed signal all lead here. The flag is set
  // before any callback runs, so signal_ended is emitted once and an AskSession made from a
  // callback fails at once.
  if (std::exchange(m_hasEnded, true)) return;
  if (auto asked = std::exchange(m_askDone, nullptr)) {
    m_timeLimit.disconnect();
    asked(std::nullopt);
  }
  m_ended.emit();
}

}  // namespace session
