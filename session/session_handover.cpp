/*
 * Passes a session's cookies from a launching instance to the one it starts, with a GDBus
 * connection at each end of a shared socket. Both sides wrap their descriptor with StreamOf and
 * make a LimitedCancellable, so the time limit and the owner's cancelling take the same path. The
 * launcher's state is a Serving, which answers through ServeSession until the connection closes or
 * is cancelled. The new instance's state is a Fetch, which makes one GetSession call, then reports
 * and frees itself in Finish. Both live on the heap because the work goes on in main loop
 * callbacks.
 */
#include "session_handover.h"

#include <gio/gio.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "session_interface.h"
#include "session_wire.h"
#include "trace.h"

namespace session {
namespace {

// A new instance that has not asked by then is given up; one whose launcher has not answered by
// then loads without the cookies (it stopped waiting long before, see CookieSync).
constexpr guint kHandOverTimeLimitSeconds = 5;

// Takes over channel whatever happens: the socket owns the descriptor once it is made, and on
// failure it is closed here, so a caller must not close it as well.
GIOStream* StreamOf(int channel) {
  GSocket* socket = g_socket_new_from_fd(channel, nullptr);
  if (!socket) {
    close(channel);
    return nullptr;
  }
  GIOStream* stream = G_IO_STREAM(g_socket_connection_factory_create_connection(socket));
  g_object_unref(socket);
  return stream;
}

// A cancellable of one hand-over: cancelled after the time limit, and when owner is.
GCancellable* LimitedCancellable(GCancellable* owner, gulong* link) {
  // The caller owns the result and passes link to g_cancellable_disconnect at the end. An owner
  // that is already cancelled cancels the new object at once and leaves link 0, which
  // disconnecting ignores.
  GCancellable* cancellable = g_cancellable_new();
  *link = owner ? g_cancellable_connect(
                      owner, G_CALLBACK(+[](GCancellable*, gpointer own) { g_cancellable_cancel(G_CANCELLABLE(own)); }),
                      g_object_ref(cancellable), g_object_unref)
                : 0;
  // The timer is not removed when a hand-over ends early. It holds its own reference, so after one
  // that ends at 1 s it still fires at 5 s and cancels an object that nothing listens to.
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kHandOverTimeLimitSeconds,
      [](gpointer data) {
        g_cancellable_cancel(G_CANCELLABLE(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(cancellable), g_object_unref);
  return cancellable;
}

// The launcher's side: everything lives until the new instance has its answer or time is up.
struct Serving {
  GCancellable* owner = nullptr;
  gulong link = 0;
  GCancellable* cancellable = nullptr;
  gulong cancelled = 0;
  GDBusNodeInfo* node = nullptr;
  GDBusConnection* connection = nullptr;
  guint object = 0;
  // ServeSession gets a pointer to answer, and answer reads cookies through the Serving, so both
  // stay in place until the object is unregistered.
  std::vector<CookieEntry> cookies;
  SessionAnswer answer;
  bool ending = false;
};

// Also frees a Serving that never got a connection. The object and the handlers go before the
// delete because they point into serving. Must not run inside a handler of owner or cancellable,
// as g_cancellable_disconnect waits for a running handler to finish.
void EndServing(Serving* serving) {
  if (serving->connection) {
    if (serving->object) g_dbus_connection_unregister_object(serving->connection, serving->object);
    g_signal_handlers_disconnect_by_data(serving->connection, serving);
    g_dbus_connection_close(serving->connection, nullptr, nullptr, nullptr);
    g_object_unref(serving->connection);
  }
  if (serving->owner) {
    g_cancellable_disconnect(serving->owner, serving->link);
    g_object_unref(serving->owner);
  }
  g_cancellable_disconnect(serving->cancellable, serving->cancelled);
  g_object_unref(serving->cancellable);
  if (serving->node) g_dbus_node_info_unref(serving->node);
  delete serving;
}

// The connection has closed, or time is up, or this instance ends: the serving ends from the main
// loop (a cancellable's handler runs with its lock held), once.
void EndServingSoon(Serving* serving) {
  // If the peer closes at 4.9 s and the limit strikes before the idle call runs, the second caller
  // finds ending set and returns, so serving is not deleted twice.
  if (std::exchange(serving->ending, true)) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        EndServing(static_cast<Serving*>(data));
        return G_SOURCE_REMOVE;
      },
      serving, nullptr);
}

}  // namespace

void ServeHandover(int channel, std::vector<CookieEntry> cookies, GCancellable* owner) {
  GIOStream* stream = StreamOf(channel);
  GDBusNodeInfo* node = LoadSessionInterface();
  // Without the interface description, releasing the stream still closes the channel, so the other
  // end need not wait out its limit.
  if (!stream || !node) {
    if (stream) g_object_unref(stream);
    if (node) g_dbus_node_info_unref(node);
    return;
  }
  auto* serving = new Serving;
  serving->owner = owner ? G_CANCELLABLE(g_object_ref(owner)) : nullptr;
  serving->cancellable = LimitedCancellable(owner, &serving->link);
  serving->node = node;
  serving->cookies = std::move(cookies);
  serving->answer = [serving] { return CookieListValue(serving->cookies); };
  g_autofree gchar* guid = g_dbus_generate_guid();
  g_dbus_connection_new(
      stream, guid,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                           G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER),
      nullptr, serving->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* serving = static_cast<Serving*>(data);
        serving->connection = g_dbus_connection_new_finish(result, nullptr);
        // Cancelling may have come just as the connection was made, before the handler below was
        // there to notice. This callback is not a cancellable's handler, so it can call EndServing
        // directly.
        if (!serving->connection || g_cancellable_is_cancelled(serving->cancellable)) {
          EndServing(serving);
          return;
        }
        serving->object = ServeSession(serving->connection, serving->node, &serving->answer);
        // The new instance closes its end once it has the answer; the time limit ends the rest.
        g_signal_connect(serving->connection, "closed",
                         G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
                           EndServingSoon(static_cast<Serving*>(data));
                         }),
                         serving);
        serving->cancelled = g_cancellable_connect(
            serving->cancellable,
            G_CALLBACK(+[](GCancellable*, gpointer data) { EndServingSoon(static_cast<Serving*>(data)); }), serving,
            nullptr);
      },
      serving);
  g_object_unref(stream);
}

void FetchHandover(int channel, GCancellable* cancellable,
                   std::function<void(std::optional<std::vector<CookieEntry>>)> done) {
  struct Fetch {
    GCancellable* owner;
    gulong link = 0;
    GCancellable* cancellable;
    std::function<void(std::optional<std::vector<CookieEntry>>)> done;
    GDBusConnection* connection = nullptr;

    void Finish(std::optional<std::vector<CookieEntry>> cookies) {
      // Tests owner, not cancellable: the time limit cancels only the latter, so done still runs
      // after a timeout.
      if (!g_cancellable_is_cancelled(owner) && done) done(std::move(cookies));
      if (connection) {
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        g_object_unref(connection);
      }
      g_cancellable_disconnect(owner, link);
      g_object_unref(owner);
      g_object_unref(cancellable);
      delete this;
    }
  };
  GIOStream* stream = StreamOf(channel);
  if (!stream) {
    done(std::nullopt);
    return;
  }
  // Unlike in ServeHandover, cancellable must not be null here.
  auto* fetch = new Fetch{G_CANCELLABLE(g_object_ref(cancellable)), 0, nullptr, std::move(done)};
  fetch->cancellable = LimitedCancellable(cancellable, &fetch->link);
  g_dbus_connection_new(
      stream, nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, fetch->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* fetch = static_cast<Fetch*>(data);
        fetch->connection = g_dbus_connection_new_finish(result, nullptr);
        if (!fetch->connection) {
          fetch->Finish(std::nullopt);
          return;
        }
        // A peer-to-peer connection has no bus names, hence the null destination. The timeout of
        // -1 means GDBus's default of 25 s, so the cancellable's 5 s run out first.
        g_dbus_connection_call(
            fetch->connection, nullptr, kSessionPath, kSessionInterface, "GetSession", nullptr,
            G_VARIANT_TYPE("(a(ayayaybayxbbits))"), G_DBUS_CALL_FLAGS_NONE, -1, fetch->cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              auto* fetch = static_cast<Fetch*>(data);
              g_autoptr(GError) error = nullptr;
              g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
              if (!reply) platform::Trace("The launching instance handed over no session: %s\n", error->message);
              g_autoptr(GVariant) cookies = reply ? g_variant_get_child_value(reply, 0) : nullptr;
              // Finish deletes fetch, so nothing may use it afterwards; error, reply and cookies
              // are locals, released later.
              fetch->Finish(CookieListOf(cookies));
            },
            fetch);
      },
      fetch);
  g_object_unref(stream);
}

}  // namespace session
