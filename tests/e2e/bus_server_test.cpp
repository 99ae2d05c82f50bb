// The served class on a real session bus: clients written with GIO (each on a connection of its
// own, so that closing it is the client leaving the bus) and with gdbus, against the built program.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "process_tree.h"
#include "test_home.h"

// Last: its macros would break the headers above.
#include <X11/Xlib.h>

namespace {

constexpr const char* kName = "com.merrowind.Quorvane.CTestATL";
constexpr const char* kClassPath = "/com/merrowind/Quorvane/CTestATL";
constexpr const char* kFactory = "com.merrowind.Quorvane.ClassFactory";
constexpr const char* kUnknown = "com.merrowind.Quorvane.IUnknown";
constexpr const char* kDispatch = "com.merrowind.Quorvane.IDispatch";
constexpr const char* kContainer = "com.merrowind.Quorvane.IConnectionPointContainer";
constexpr const char* kPoint = "com.merrowind.Quorvane.IConnectionPoint";
constexpr const char* kIUnknown = "{00000000-0000-0000-C000-000000000046}";
// The ids of the dual and the event interface differ in one digit, ...36A and ...36C. They are not
// interchangeable in a table: the first is answered by QueryInterface, the second is refused there
// and accepted by FindConnectionPoint.
constexpr const char* kIDual = "{B673B36A-EBB9-11D4-A864-0080C8F7C662}";
constexpr const char* kIEvents = "{B673B36C-EBB9-11D4-A864-0080C8F7C662}";
constexpr const char* kINull = "{00000000-0000-0000-0000-000000000000}";

// Lets unique_ptr drop a GVariant by its reference count. GIO hands a call's result over as a full
// reference, and this gives exactly that one back.
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The outcome of one bus call. Strings read from value with the "&s" and "&o" formats point into
// it, so a Reply has to outlive the pointers a test takes from it.
struct Reply {
  Variant value;      // null on failure
  std::string error;  // the bus error's name, "" on success
  std::string message;
  // On failure this is "name: message", ready for an assertion's output. On success it is the
  // printed tuple, and the FALSE leaves out type annotations: a count of one prints as "(1,)" and
  // not "(uint32 1,)", which is what the tests compare with.
  std::string Text() const {
    if (!value) return error + ": " + message;
    gchar* text = g_variant_print(value.get(), FALSE);
    std::string result = text;
    g_free(text);
    return result;
  }
};

// What a client's sink looks like on the bus. GIO checks calls against this description before the
// handler sees them, so the handler gets no other methods than these three and can count on the
// argument types.
const char* kSinkXml =
    "<node><interface name='com.merrowind.Quorvane.IUnknown'>"
    "<method name='QueryInterface'><arg type='s' direction='in'/><arg type='o' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "<method name='AddRef'><arg type='u' direction='out'/></method>"
    "<method name='Release'><arg type='u' direction='out'/></method></interface></node>";

// One client on a connection of its own. Calls wait on the main loop, so that the sinks this
// client exports can answer the server meanwhile.
class BusClient {
 public:
  // An empty address stands for the session bus of the environment. The connection is a private
  // one, unlike the shared one g_bus_get returns, so several clients in one test have unique names
  // of their own and can leave separately.
  explicit BusClient(const std::string& address = "") {
    std::string to = address;
    if (to.empty()) to = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    // The message-bus flag makes GIO say Hello to the bus, which is how the connection gets its
    // unique name. Errors are not kept: a failed attempt leaves the pointer null, and Connected
    // tells that.
    m_connection =
        g_dbus_connection_new_for_address_sync(to.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    m_sinkInfo = g_dbus_node_info_new_for_xml(kSinkXml, nullptr);
  }
  ~BusClient() {
    // Does nothing if the test has already called Leave; otherwise the bus sees the client go
    // here, and the server drops what it held.
    Leave();
    g_dbus_node_info_unref(m_sinkInfo);
  }

  bool Connected() const { return m_connection != nullptr; }
  // Needs a live connection. A test that wants the name of a client that has left must read it
  // before Leave.
  std::string UniqueName() const { return g_dbus_connection_get_unique_name(m_connection); }

  // A call that blocks this client, its main loop included, until the answer comes.
  Reply CallBlocking(const std::string& path, const char* interfaceName, const char* method, GVariant* parameters) {
    GError* error = nullptr;
    // The calling thread sleeps in here, and sinks are answered from its main loop, so none of
    // them can reply. The limit of 60000 ms is longer than Call's so that the server can give up
    // on a sink first and its own error arrives, not a local timeout.
    GVariant* value = g_dbus_connection_call_sync(m_connection, kName, path.c_str(), interfaceName, method, parameters,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, &error);
    Reply reply;
    if (value) reply.value.reset(value);
    if (error) {
      // Only an error that came over the bus has a remote name; a timeout or a closed connection
      // has none and becomes "local". The name must be read before the next step strips it, since
      // GIO keeps names it has no mapping for inside the message text.
      gchar* name = g_dbus_error_get_remote_error(error);
      reply.error = name ? name : "local";
      g_free(name);
      g_dbus_error_strip_remote_error(error);
      reply.message = error->message;
      g_error_free(error);
    }
    return reply;
  }

  // Sends the call and runs the main loop until the answer is in, so it reads like a blocking call
  // while this client's sinks can still answer. A floating parameters value is consumed by the
  // call and cannot be used for a second one.
  Reply Call(const std::string& path, const char* interfaceName, const char* method, GVariant* parameters = nullptr,
             const char* destination = kName) {
    // Lives on this stack frame while GIO holds a pointer to it. That works because the call times
    // out after 20000 ms, before the 30000 given to RunUntil, so the callback has run by the time
    // the frame goes. Keep the first limit the smaller one.
    struct Wait {
      bool done = false;
      GVariant* value = nullptr;
      GError* error = nullptr;
    } wait;
    g_dbus_connection_call(
        m_connection, destination, path.c_str(), interfaceName, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
        20000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* w = static_cast<Wait*>(data);
          // Yields either a value or an error, and both become this function's to free: the value
          // goes into the Reply, the error is freed once its text is copied.
          w->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &w->error);
          w->done = true;
        },
        &wait);
    RunUntil([&] { return wait.done; }, 30000);
    Reply reply;
    if (wait.value) reply.value.reset(wait.value);
    if (wait.error) {
      // Same order as in CallBlocking: the name first, then the strip that would remove it from
      // the message.
      gchar* name = g_dbus_error_get_remote_error(wait.error);
      reply.error = name ? name : "local";
      g_free(name);
      g_dbus_error_strip_remote_error(wait.error);
      reply.message = wait.error->message;
      g_error_free(wait.error);
    }
    return reply;
  }

  // Puts a question to the bus daemon itself and not to the served program. Such a question does
  // not start a server, so tests can use it to watch an instance end without bringing up the next
  // one.
  Reply Bus(const char* method, GVariant* parameters) {
    return Call("/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters, "org.freedesktop.DBus");
  }

  // The process id of the current server, 0 when none.
  unsigned ServerPid() {
    // For a well-known name the bus answers with the process of its current owner; instances still
    // queued for the name do not count. With no owner the call fails and pid stays 0.
    Reply reply = Bus("GetConnectionUnixProcessID", g_variant_new("(s)", kName));
    unsigned pid = 0;
    if (reply.value) g_variant_get(reply.value.get(), "(u)", &pid);
    return pid;
  }

  // Creates an object and returns its path, or "" when refused; the error is lost, so tests of
  // refusals call CreateInstance themselves. The outer "/" means no aggregation, as an object path
  // on the bus cannot be empty. The new object carries one reference, held by this client.
  std::string Create(const char* iid = kIUnknown, const char* outer = "/") {
    Reply reply = Call(kClassPath, kFactory, "CreateInstance", g_variant_new("(os)", outer, iid));
    if (!reply.value) return "";
    // "&o" borrows the text from the reply, so the path is copied into the returned string before
    // the reply is destroyed.
    const char* path = nullptr;
    g_variant_get(reply.value.get(), "(&o)", &path);
    return path;
  }

  // A sink object at path that answers QueryInterface for the event interface, or refuses it.
  void ExportSink(const std::string& path, bool answersEvents) {
    // One table serves all sinks: the handler captures nothing, and whether a sink accepts the
    // event interface comes in as its user data.
    static const GDBusInterfaceVTable kVTable = {
        [](GDBusConnection*, const char*, const char* path, const char*, const char* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer answers) {
          // What is left here is AddRef or Release. The sink keeps no count and answers 0 to both,
          // so it stays exported whatever the server does with its references.
          if (std::string(method) != "QueryInterface")
            return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 0u));
          const char* iid = nullptr;
          g_variant_get(parameters, "(&s)", &iid);
          // The id is compared as text, so it has to arrive in upper case and with braces, as in
          // kIEvents. A sink exported with false refuses whatever id it is asked for, IUnknown
          // included.
          if (answers && std::string(iid) == kIEvents)
            return g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(os)", path, "com.merrowind.Quorvane.DTestATLEvents"));
          g_dbus_method_invocation_return_dbus_error(invocation, "com.merrowind.Quorvane.Error.E_NOINTERFACE",
                                                     "0x80004002");
        },
        nullptr,
        nullptr,
        {}};
    // The flag travels as the pointer itself: true becomes 1, false becomes null, which is what
    // the handler tests. The calls are dispatched on the main context of the thread that registers
    // the sink, hence the need for a running loop. Nothing unregisters a sink; it goes with the
    // connection.
    g_dbus_connection_register_object(m_connection, path.c_str(), m_sinkInfo->interfaces[0], &kVTable,
                                      GINT_TO_POINTER(answersEvents), nullptr, nullptr);
  }

  // Leaves the bus, as a client that is killed does.
  void Leave() {
    // Makes a second call harmless, which the destructor relies on after a test has left by
    // itself.
    if (!m_connection) return;
    // Closes without releasing any object first. The bus then announces that the unique name is
    // gone, and that is all the server gets to go by.
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_clear_object(&m_connection);
  }

 private:
  // Null when connecting failed and again after Leave.
  GDBusConnection* m_connection = nullptr;
  GDBusNodeInfo* m_sinkInfo = nullptr;
};

// Compares process ids instead of asking whether the name is owned, so that another instance
// holding the name does not pass for the one the test started.
bool WaitForServer(BusClient& client, GPid pid) {
  return RunUntil([&] { return client.ServerPid() == static_cast<unsigned>(pid); }, 30000);
}

// If the tool is not in the path, the bare name is returned and the failure shows up where it is
// run.
std::string Gdbus() {
  gchar* path = g_find_program_in_path("gdbus");
  std::string result = path ? path : "gdbus";
  g_free(path);
  return result;
}

// That something does not happen can only be watched for a while: the instance gets 300 to end
// wrongly, and true means it did not end in that time.
bool StillRunning(RunningInstance& instance) { return !instance.WaitForExit(nullptr, 300); }

// Cuts the class's prefix, so "com.merrowind.Quorvane.Error.E_UNEXPECTED" becomes "E_UNEXPECTED".
// Names of the bus or GIO and "local" pass through whole, and a success stays "", which the tables
// use for "no error".
std::string ErrorOf(const Reply& reply) {
  const std::string prefix = "com.merrowind.Quorvane.Error.";
  return reply.error.rfind(prefix, 0) == 0 ? reply.error.substr(prefix.size()) : reply.error;
}

// An embedded server with no display, and a client connected to it.
struct EmbeddedServer {
  // Declared before the client, so it starts first and, members being destroyed in reverse, the
  // client leaves the bus before the instance is torn down.
  RunningInstance instance{{"-Embedding"}, {{"DISPLAY", ""}}};
  BusClient client;
  // To be asserted before the first call: until the instance owns the name, a call has no one to
  // go to or reaches some other owner.
  bool Ready() { return WaitForServer(client, instance.Pid()); }
};

// Asks a window to close the way a window manager does when its close button is pressed, so the
// program can run its own closing code; destroying the window from here would skip that.
void SendDeleteWindow(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  // Returns from this helper alone; the test that called it goes on, and its next expectation
  // fails as well.
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  // The id comes as decimal text. With its default base std::stoul would read a "0x" form as 0.
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // 32-bit items, which Xlib takes from data.l as longs: the protocol's atom first, then the time.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask and no propagation the event goes straight to the client that created the
  // window.
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

// A session bus of its own (dbus-daemon) that starts the program registered in a private home when
// a client calls the served name, as a desktop's bus does; killed by its id at the end.
class PrivateBus {
 public:
  // The program registers itself in the private home before the daemon starts, so its service file
  // is there when the bus first looks. Both steps share one set of environment values; if they
  // differed, the bus would read another folder than the one written to.
  explicit PrivateBus(const Environment& extra = {}) : m_home(MakeTempFolder("home")) {
    Environment environment = HomeEnvironment(m_home);
    ProcessResult registered = RunToEnd({"-RegServer"}, environment);
    m_registered = registered.exitStatus == 0;
    std::string config = m_home + "/bus.conf";
    // The service folder listed here is the sole one, so a program installed on the machine cannot
    // be started in place of the one under test. The policy lets any client own names and send to
    // any other, as on a desktop's session bus.
    WriteTextFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                  "<servicedir>" +
                      m_home +
                      "/data/dbus-1/services</servicedir>"
                      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    gchar** env = g_get_environ();
    // Each step may move the array, so the returned pointer replaces the old one. The extra values
    // come second and win over the home's for the same name.
    for (const auto& [name, value] : environment) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    for (const auto& [name, value] : extra) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    // Programs started by the bus inherit its environment, so this is what makes them run without
    // a display. It comes last, so extra cannot set one.
    env = g_environ_unsetenv(env, "DISPLAY");
    std::string configArg = "--config-file=" + config;
    // --nofork keeps the daemon our direct child, so the process id from the spawn is the one to
    // kill and wait for. --print-address=1 writes the address to standard output, the pipe read
    // below.
    const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    // The child must not be reaped by GLib, because the destructor waits for it itself. The other
    // pipes are not asked for.
    bool started = g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), env,
                                            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                            nullptr, &m_daemon, nullptr, &out, nullptr, nullptr);
    g_strfreev(env);
    // Leaves m_daemon at 0 and the address empty; the destructor then has nothing to stop.
    if (!started) return;
    m_channel = g_io_channel_unix_new(out);
    // Hands the pipe's descriptor to the channel, which closes it in the destructor.
    g_io_channel_set_close_on_unref(m_channel, TRUE);
    gchar* line = nullptr;
    // Blocks until the daemon has printed its address. It does so once it listens, so a client can
    // connect as soon as the constructor is done, with no polling.
    g_io_channel_read_line(m_channel, &line, nullptr, nullptr, nullptr);
    // Removes the line break in place and returns the same pointer, so the text can be copied here
    // and the line still freed below.
    m_address = line ? g_strstrip(line) : "";
    g_free(line);
  }
  ~PrivateBus() {
    if (m_channel) g_io_channel_unref(m_channel);
    if (!m_daemon) return;
    kill(m_daemon, SIGTERM);
    // Collects the exit status, so the daemon is really gone, and no zombie is left, when the next
    // test starts its own.
    waitpid(m_daemon, nullptr, 0);
    g_spawn_close_pid(m_daemon);
  }

  bool Registered() const { return m_registered; }
  const std::string& Address() const { return m_address; }
  // The instances the bus has started and that still run. The bus leaves them to init, so they
  // are not its descendants; it names itself to each in the environment it starts them with.
  std::vector<int> Instances() const {
    std::vector<int> found;
    // Other instances may be running, from the user's own session or another test. The address of
    // the bus that started a process tells them apart, since each daemon has its own.
    for (int pid : ProcessesRunning("quorvane"))
      if (!m_address.empty() && ProcessEnvironmentValue(pid, "DBUS_STARTER_ADDRESS") == m_address) found.push_back(pid);
    return found;
  }

 private:
  std::string m_home;
  bool m_registered = false;
  // 0 until the daemon has been started.
  GPid m_daemon = 0;
  GIOChannel* m_channel = nullptr;
  std::string m_address;
};

// True only for a clear "no". A failed question gives false, so a broken connection is not taken
// for a server that has ended.
bool NameHasNoOwner(BusClient& client) {
  Reply owner = client.Bus("NameHasOwner", g_variant_new("(s)", kName));
  return owner.value && owner.Text() == "(false,)";
}

}  // namespace

// The object's count goes 1 with Create, 2 with AddRef and 1 with the first Release, where the
// instance must still run. The second Release brings it to 0, and with no window and no object
// left the process ends with status 0.
TEST(BusServer, EmbeddedInstanceNeedsNoDisplayAndEndsWithItsLastObject) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  std::string object = server.client.Create();
  ASSERT_FALSE(object.empty());
  EXPECT_EQ(object.rfind(std::string(kClassPath) + "/", 0), 0u) << object;
  EXPECT_TRUE(server.client.Call(object, kUnknown, "AddRef").value);
  EXPECT_TRUE(server.client.Call(object, kUnknown, "Release").value);
  EXPECT_TRUE(StillRunning(server.instance));
  EXPECT_TRUE(server.client.Call(object, kUnknown, "Release").value);
  // Starts at -1 so that the check for 0 cannot pass on a status that was never filled in.
  int status = -1;
  EXPECT_TRUE(server.instance.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

// The other switch leads to the same life: no display needed, and the end comes with the last
// release.
TEST(BusServer, AnAutomationInstanceIsServedOnlyToo) {
  RunningInstance instance({"/Automation"}, {{"DISPLAY", ""}});
  BusClient client;
  ASSERT_TRUE(WaitForServer(client, instance.Pid()));
  std::string object = client.Create();
  ASSERT_FALSE(object.empty());
  EXPECT_TRUE(client.Call(object, kUnknown, "Release").value);
  int status = -1;
  EXPECT_TRUE(instance.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

TEST(BusServer, QueryInterfaceAnswersByTheClassTable) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  std::string object = server.client.Create();
  // The answers name a bus interface and not a new object: all of them stay on the object's own
  // path. The table also fixes that ids match in lower case, that IUnknown is answered with the
  // dispatch interface, and that a malformed id (no braces, or a G among the hex digits) is
  // E_INVALIDARG and not E_NOINTERFACE.
  struct Case {
    const char* iid;
    const char* answer;  // bus interface, or error name
  } cases[] = {
      {kIDual, kDispatch},
      {"{00020400-0000-0000-C000-000000000046}", kDispatch},
      {"{b196b284-bab4-101a-b69c-00aa00341d07}", kContainer},
      {"{34A715A0-6587-11D0-924A-0020AFC7AC4D}", kDispatch},
      {kIUnknown, kDispatch},
      {"{B196B286-BAB4-101A-B69C-00AA00341D07}", "E_NOINTERFACE"},  // the point only through the container
      {kIEvents, "E_NOINTERFACE"},
      {"B673B36A-EBB9-11D4-A864-0080C8F7C662", "E_INVALIDARG"},
      {"{B673B36A-EBB9-11D4-A864-0080C8F7C66G}", "E_INVALIDARG"},
  };
  for (const Case& c : cases) {
    Reply reply = server.client.Call(object, kUnknown, "QueryInterface", g_variant_new("(s)", c.iid));
    // Also catches a case that should have succeeded: its answer is an interface name, which no
    // error name equals.
    if (!reply.value) {
      EXPECT_EQ(ErrorOf(reply), c.answer) << c.iid;
      continue;
    }
    const char *path = nullptr, *busInterface = nullptr;
    g_variant_get(reply.value.get(), "(&o&s)", &path, &busInterface);
    EXPECT_EQ(path, object) << c.iid;
    EXPECT_STREQ(busInterface, c.answer) << c.iid;
  }
  Reply refused = server.client.Call(object, kUnknown, "QueryInterface", g_variant_new("(s)", kIEvents));
  EXPECT_NE(refused.message.find("0x80004002"), std::string::npos) << refused.message;
}

TEST(BusServer, CreateInstanceAndAggregation) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  // An outer object of the client's own, answering IUnknown.
  server.client.ExportSink("/my/outer", false);
  // An outer object counts if it exports IUnknown at the given path on the caller's connection.
  // "/my" is merely the parent of "/my/outer" and exports nothing, so it fails like a path that
  // does not exist. With a good outer IUnknown is the one id to ask for, as COM has it for
  // aggregation; the sink refuses every QueryInterface and is accepted all the same.
  struct Case {
    const char* outer;
    const char* iid;
    const char* error;  // "" when created
  } cases[] = {
      {"/", kIUnknown, ""},
      {"/", kIDual, ""},
      {"/", "{B196B284-BAB4-101A-B69C-00AA00341D07}", ""},
      {"/my/outer", kIUnknown, ""},
      {"/my", kIUnknown, "CLASS_E_NOAGGREGATION"},
      {"/nobody/here", kIUnknown, "CLASS_E_NOAGGREGATION"},
      {"/my/outer", kIDual, "CLASS_E_NOAGGREGATION"},
      {"/my/outer", "{00020400-0000-0000-C000-000000000046}", "CLASS_E_NOAGGREGATION"},
      {"/", kIEvents, "E_NOINTERFACE"},
      {"/", "not an id", "E_INVALIDARG"},
  };
  for (const Case& c : cases) {
    Reply reply = server.client.Call(kClassPath, kFactory, "CreateInstance", g_variant_new("(os)", c.outer, c.iid));
    // On success ErrorOf gives "", so one comparison covers both the created and the refused
    // cases.
    EXPECT_EQ(ErrorOf(reply), c.error) << c.outer << " " << c.iid << " " << reply.Text();
  }
  Reply missing =
      server.client.Call(kClassPath, kFactory, "CreateInstance", g_variant_new("(os)", "/nobody/here", kIUnknown));
  EXPECT_NE(missing.message.find("0x80040110: Class does not support aggregation: the outer object /nobody/here"),
            std::string::npos)
      << missing.message;
  // A string where an object path belongs. The mismatch is caught as a matter of D-Bus types, so
  // the error has the standard name without the class's prefix.
  Reply wrongTypes = server.client.Call(kClassPath, kFactory, "CreateInstance", g_variant_new("(ss)", "/", kIUnknown));
  EXPECT_EQ(wrongTypes.error, "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST(BusServer, LockServerHoldsTheInstanceUntilUnlocked) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  // Unlocking without a lock is an error and must not take the count below zero, or the lock that
  // follows would not hold the instance.
  EXPECT_EQ(ErrorOf(server.client.Call(kClassPath, kFactory, "LockServer", g_variant_new("(b)", FALSE))),
            "E_UNEXPECTED");
  EXPECT_TRUE(server.client.Call(kClassPath, kFactory, "LockServer", g_variant_new("(b)", TRUE)).value);
  // An object is created and released under the lock, so when the instance goes on running the
  // lock alone can be the reason.
  std::string object = server.client.Create();
  EXPECT_TRUE(server.client.Call(object, kUnknown, "Release").value);
  EXPECT_TRUE(StillRunning(server.instance));
  EXPECT_TRUE(server.client.Call(kClassPath, kFactory, "LockServer", g_variant_new("(b)", FALSE)).value);
  int status = -1;
  EXPECT_TRUE(server.instance.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

TEST(BusServer, ReferencesBelongToTheClientThatTookThem) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  BusClient other;
  std::string object = server.client.Create();
  // A client without access gets a different answer here than from the calls below: it has no
  // reference to give back, so this is E_UNEXPECTED.
  EXPECT_EQ(ErrorOf(other.Call(object, kUnknown, "Release")), "E_UNEXPECTED");
  // A stranger can neither keep the object (and so the instance) alive nor use it.
  EXPECT_EQ(ErrorOf(other.Call(object, kUnknown, "AddRef")), "E_ACCESSDENIED");
  EXPECT_EQ(ErrorOf(other.Call(object, kUnknown, "QueryInterface", g_variant_new("(s)", kIDual))), "E_ACCESSDENIED");
  EXPECT_EQ(ErrorOf(other.Call(object, kContainer, "EnumConnectionPoints")), "E_ACCESSDENIED");
  // The point's path can be put together from the object's without asking for it, so the point has
  // to check access on its own account.
  EXPECT_EQ(ErrorOf(other.Call(object + "/DTestATLEvents", kPoint, "GetConnectionPointContainer")), "E_ACCESSDENIED");
  // Someone without access cannot grant it, not even to itself.
  EXPECT_EQ(ErrorOf(other.Call(object, kUnknown, "Grant", g_variant_new("(s)", other.UniqueName().c_str()))),
            "E_ACCESSDENIED");
  // Its holder hands it on; the other client then takes a reference of its own.
  EXPECT_TRUE(server.client.Call(object, kUnknown, "Grant", g_variant_new("(s)", other.UniqueName().c_str())).value);
  // Being granted access is not yet a reference. This QueryInterface takes one, and it is what
  // keeps the instance up after the creator's Release on the next line.
  EXPECT_TRUE(other.Call(object, kUnknown, "QueryInterface", g_variant_new("(s)", kIDual)).value);
  EXPECT_TRUE(server.client.Call(object, kUnknown, "Release").value);
  EXPECT_TRUE(StillRunning(server.instance));
  // The other client is killed while it holds its reference: it is given back at once.
  other.Leave();
  EXPECT_TRUE(server.instance.WaitForExit(nullptr));
}

TEST(BusServer, AnObjectIsGrantedOnlyToAClientOnTheBus) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  std::string object = server.client.Create();
  BusClient gone;
  std::string goneName = gone.UniqueName();
  gone.Leave();
  // The bus numbers unique names in order: a name further on belongs to a client yet to come.
  std::string own = server.client.UniqueName();
  // Adds 1000 to the number after the last dot: from ":1.57" comes ":1.1057", well formed but not
  // given out yet.
  std::string future =
      own.substr(0, own.rfind('.') + 1) + std::to_string(std::stoul(own.substr(own.rfind('.') + 1)) + 1000);
  // Three kinds of name that must not be granted: one that is no unique name, one whose client has
  // left, and one no client has yet. Access kept for the last kind would fall to a stranger who is
  // later given that name.
  struct Case {
    std::string client;
    std::string refusal;  // in the message
  } cases[] = {
      {"not.unique", "not a unique bus name"},
      {goneName, goneName + " is not connected to the bus"},
      {future, future + " is not connected to the bus"},
  };
  for (const Case& c : cases) {
    Reply refused = server.client.Call(object, kUnknown, "Grant", g_variant_new("(s)", c.client.c_str()));
    EXPECT_EQ(ErrorOf(refused), "E_INVALIDARG") << c.client;
    EXPECT_NE(refused.message.find("0x80070057: One or more arguments are invalid: " + c.refusal), std::string::npos)
        << refused.message;
  }
  BusClient present;
  EXPECT_TRUE(server.client.Call(object, kUnknown, "Grant", g_variant_new("(s)", present.UniqueName().c_str())).value);
  // The answer is 1 although the creator holds a reference too: the count a client sees is its
  // own, not the object's total.
  EXPECT_EQ(present.Call(object, kUnknown, "AddRef").Text(), "(1,)");
}

TEST(BusServer, AClientThatLeavesTheBusLosesEverythingItHeld) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  // One of each thing that can hold an instance: two objects, a lock and an enumerator, none of
  // them given back. If a single one outlived its client, the process would not end.
  std::string object = server.client.Create();
  server.client.Create();
  server.client.Call(kClassPath, kFactory, "LockServer", g_variant_new("(b)", TRUE));
  server.client.Call(object, kContainer, "EnumConnectionPoints");
  EXPECT_TRUE(StillRunning(server.instance));
  server.client.Leave();
  int status = -1;
  EXPECT_TRUE(server.instance.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

TEST(BusServer, ConnectionPointForTheEventInterface) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  BusClient& client = server.client;
  std::string object = client.Create();
  // The dual interface is one the object has but no source of events, so there is no connection
  // point for it.
  EXPECT_EQ(ErrorOf(client.Call(object, kContainer, "FindConnectionPoint", g_variant_new("(s)", kIDual))),
            "CONNECT_E_NOCONNECTION");
  Reply found = client.Call(object, kContainer, "FindConnectionPoint", g_variant_new("(s)", kIEvents));
  ASSERT_TRUE(found.value) << found.Text();
  const char* point = nullptr;
  g_variant_get(found.value.get(), "(&o)", &point);
  std::string pointPath = point;

  Reply enumerator = client.Call(object, kContainer, "EnumConnectionPoints");
  ASSERT_TRUE(enumerator.value);
  const char* enumPath = nullptr;
  g_variant_get(enumerator.value.get(), "(&o)", &enumPath);
  // Asks for five and gets the one there is: Next returns what is left instead of failing.
  Reply points =
      client.Call(enumPath, "com.merrowind.Quorvane.IEnumConnectionPoints", "Next", g_variant_new("(u)", 5u));
  EXPECT_EQ(points.Text(), "(['" + pointPath + "'],)");
  EXPECT_TRUE(client.Call(enumPath, kUnknown, "Release").value);

  Reply iid = client.Call(pointPath, kPoint, "GetConnectionInterface");
  EXPECT_EQ(iid.Text(), std::string("('") + kIEvents + "',)");
  client.ExportSink("/sinks/good", true);
  client.ExportSink("/sinks/bad", false);
  // A sink that answers but refuses the event interface and a path with no object at all get the
  // same error.
  EXPECT_EQ(ErrorOf(client.Call(pointPath, kPoint, "Advise", g_variant_new("(o)", "/sinks/bad"))),
            "CONNECT_E_CANNOTCONNECT");
  EXPECT_EQ(ErrorOf(client.Call(pointPath, kPoint, "Advise", g_variant_new("(o)", "/sinks/none"))),
            "CONNECT_E_CANNOTCONNECT");
  Reply advised = client.Call(pointPath, kPoint, "Advise", g_variant_new("(o)", "/sinks/good"));
  ASSERT_TRUE(advised.value) << advised.Text();
  guint32 cookie = 0;
  g_variant_get(advised.value.get(), "(u)", &cookie);

  Reply connections = client.Call(pointPath, kPoint, "EnumConnections");
  ASSERT_TRUE(connections.value);
  g_variant_get(connections.value.get(), "(&o)", &enumPath);
  // The list gives each sink with its cookie, so the text must contain the pair as Advise
  // established it.
  Reply listed = client.Call(enumPath, "com.merrowind.Quorvane.IEnumConnections", "Next", g_variant_new("(u)", 9u));
  EXPECT_NE(listed.Text().find("'/sinks/good', " + std::to_string(cookie)), std::string::npos) << listed.Text();

  // No connection has this number, since one cookie has been given out so far.
  EXPECT_EQ(ErrorOf(client.Call(pointPath, kPoint, "Unadvise", g_variant_new("(u)", cookie + 100))),
            "CONNECT_E_NOCONNECTION");
  BusClient other;
  // The cookie is right but the client is not. The answer is the same as for an unknown cookie,
  // and the connection must survive it, as the owner's Unadvise on the next line shows.
  EXPECT_EQ(ErrorOf(other.Call(pointPath, kPoint, "Unadvise", g_variant_new("(u)", cookie))), "CONNECT_E_NOCONNECTION");
  EXPECT_TRUE(client.Call(pointPath, kPoint, "Unadvise", g_variant_new("(u)", cookie)).value);
  EXPECT_EQ(ErrorOf(client.Call(pointPath, kPoint, "Unadvise", g_variant_new("(u)", cookie))),
            "CONNECT_E_NOCONNECTION");
}

// Every interface a call hands out comes with a reference to its object that the client gives
// back, the connection point's and the container's as any other; only the last one given back
// ends a bus-started instance.
TEST(BusServer, EveryInterfaceHandedOutIsAReferenceTheClientGivesBack) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Registered());
  BusClient client(bus.Address());
  ASSERT_TRUE(client.Connected()) << bus.Address();
  std::string object = client.Create();
  ASSERT_FALSE(object.empty());
  // Takes the path out of a reply as a copy, or "" when the call failed, which then fails the
  // comparison that follows.
  auto pathOf = [](const Reply& reply) {
    const char* path = "";
    if (reply.value) g_variant_get(reply.value.get(), "(&o)", &path);
    return std::string(path);
  };
  // Gives the answer of Release as text: the count this client has left.
  auto release = [&](const std::string& path) { return client.Call(path, kUnknown, "Release").Text(); };
  // Looks at the instance from three sides: the object answers, the name is owned, the process
  // exists. The object is asked first, because a call to the served name could start a new
  // instance, which would not know this object.
  auto alive = [&] {
    return client.Call(object, kDispatch, "GetTypeInfoCount").Text() == "(1,)" && !NameHasNoOwner(client) &&
           !bus.Instances().empty();
  };

  // The client's count is 1 from Create and 2 with the point handed out. Releasing through the
  // point's path leaves 1: the point has no count of its own but shares its object's.
  std::string point = pathOf(client.Call(object, kContainer, "FindConnectionPoint", g_variant_new("(s)", kIEvents)));
  ASSERT_EQ(point, object + "/DTestATLEvents");
  EXPECT_EQ(release(point), "(1,)");
  EXPECT_TRUE(alive());

  // Now three are held: the creation's, the point's and the container's. Releasing the container
  // leaves 2, the point 1.
  point = pathOf(client.Call(object, kContainer, "FindConnectionPoint", g_variant_new("(s)", kIEvents)));
  std::string container = pathOf(client.Call(point, kPoint, "GetConnectionPointContainer"));
  EXPECT_EQ(container, object);
  EXPECT_EQ(release(container), "(2,)");
  EXPECT_EQ(release(point), "(1,)");
  EXPECT_TRUE(alive());

  // The points an enumerator lists are references too; the enumerator holds their object, even
  // after the client has given back its own.
  std::string enumerator = pathOf(client.Call(object, kContainer, "EnumConnectionPoints"));
  // An enumerator is an object with a count of its own, so this drops the client's count on the
  // object to 0. Next raises it to 1 again through the listed point, and that one reference keeps
  // everything alive once the enumerator is released.
  EXPECT_EQ(release(object), "(0,)");
  Reply listed =
      client.Call(enumerator, "com.merrowind.Quorvane.IEnumConnectionPoints", "Next", g_variant_new("(u)", 1u));
  EXPECT_EQ(listed.Text(), "(['" + point + "'],)");
  EXPECT_TRUE(alive());
  EXPECT_EQ(release(enumerator), "(0,)");
  EXPECT_TRUE(alive());
  EXPECT_EQ(release(point), "(0,)");
  // Both halves of the wait only look, at the bus and at the process list; a call to the served
  // name here would start the next instance.
  EXPECT_TRUE(RunUntil([&] { return NameHasNoOwner(client) && bus.Instances().empty(); }, 60000));
}

TEST(BusServer, DispatchAnswersFromTheTypeLibraryOnceItIsRegistered) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  BusClient& client = server.client;
  std::string object = client.Create();
  EXPECT_EQ(client.Call(object, kDispatch, "GetTypeInfoCount").Text(), "(1,)");
  // The type library's registration is looked up in the instance's home, which has none at this
  // point.
  Reply before = client.Call(object, kDispatch, "GetTypeInfo", g_variant_new("(uu)", 0u, 0u));
  EXPECT_EQ(ErrorOf(before), "TYPE_E_LIBNOTREGISTERED");
  EXPECT_NE(before.message.find("0x8002801D"), std::string::npos) << before.message;
  // "@av" takes a value built beforehand, as an empty array cannot tell its element type by
  // itself. The same call is made again below, where it must get further.
  EXPECT_EQ(ErrorOf(client.Call(
                object, kDispatch, "Invoke",
                g_variant_new("(isuq@av)", 1, kINull, 0u, 1, g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)))),
            "TYPE_E_LIBNOTREGISTERED");

  // Registers in the home of the instance that is already running. The same object must then
  // answer without a restart, so an earlier failed lookup may not be remembered.
  ProcessResult registered = RunToEnd({"-RegServer"}, HomeEnvironment(server.instance.Home()));
  ASSERT_EQ(registered.exitStatus, 0) << registered.standardError;

  Reply info = client.Call(object, kDispatch, "GetTypeInfo", g_variant_new("(uu)", 0u, 0u));
  ASSERT_TRUE(info.value) << info.Text();
  const char *name = nullptr, *iid = nullptr, *description = nullptr;
  g_variant_get(info.value.get(), "(&s&s&s)", &name, &iid, &description);
  EXPECT_STREQ(name, "com.merrowind.Quorvane.ITestATLDual");
  EXPECT_STREQ(iid, kIDual);
  // The count is 1, so index 0 is the last valid one.
  EXPECT_EQ(ErrorOf(client.Call(object, kDispatch, "GetTypeInfo", g_variant_new("(uu)", 1u, 0u))), "DISP_E_BADINDEX");
  const char* names[] = {"Anything", nullptr};
  EXPECT_EQ(ErrorOf(client.Call(object, kDispatch, "GetIDsOfNames", g_variant_new("(s^asu)", kINull, names, 0u))),
            "DISP_E_UNKNOWNNAME");
  // With the library found, the call now fails on the member it asks for and no longer on the
  // registration.
  EXPECT_EQ(ErrorOf(client.Call(
                object, kDispatch, "Invoke",
                g_variant_new("(isuq@av)", 1, kINull, 0u, 1, g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)))),
            "DISP_E_MEMBERNOTFOUND");
}

TEST(BusServer, TheNextInstanceServesWhenTheFirstEnds) {
  EmbeddedServer first;
  ASSERT_TRUE(first.Ready());
  // Started only once the first instance owns the name, so it is certain to be the one that
  // queues.
  RunningInstance second({"-Embedding"}, {{"DISPLAY", ""}});
  BusClient& client = first.client;
  // The bus counts the current owner among the queued ones, so 2 means one serving and one
  // waiting. Without this wait the first could end before the second has asked for the name, and
  // nothing would be handed over.
  ASSERT_TRUE(RunUntil([&] {
    Reply queued = client.Bus("ListQueuedOwners", g_variant_new("(s)", kName));
    return queued.value && g_variant_n_children(g_variant_get_child_value(queued.value.get(), 0)) == 2;
  }));
  std::string object = client.Create();
  EXPECT_TRUE(client.Call(object, kUnknown, "Release").value);
  EXPECT_TRUE(first.instance.WaitForExit(nullptr));
  ASSERT_TRUE(WaitForServer(client, second.Pid()));
  EXPECT_FALSE(client.Create().empty());
}

// An instance started with a page has a window as well as an object to live for, and either alone
// must keep it running. Here the window goes first.
TEST(BusServer, ClosedWindowLeavesTheProcessUntilTheLastObjectIsReleased) {
  TestHttpServer http;
  http.Page("/served", "<html><head><title>Served Page</title></head><body>hi</body></html>");
  RunningInstance instance({http.Url("/served")});
  std::string window;
  ASSERT_TRUE(instance.WaitForWindow("Served Page", http, &window));
  BusClient client;
  ASSERT_TRUE(WaitForServer(client, instance.Pid()));
  std::string object = client.Create();
  ASSERT_FALSE(object.empty());
  SendDeleteWindow(window);
  // The window must be seen to disappear before the next check; otherwise that check could pass
  // because the close request had not been handled yet.
  EXPECT_TRUE(RunUntil([] { return FindWindows("Served Page").empty(); }));
  EXPECT_TRUE(StillRunning(instance));
  EXPECT_TRUE(client.Call(object, kUnknown, "Release").value);
  int status = -1;
  EXPECT_TRUE(instance.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

TEST(BusServer, NoSessionBusIsOneLineAndAFailure) {
  std::string runtime = MakeTempFolder("runtime");
  // Two ways to have no bus. With no address GLib looks for a socket in the runtime folder, which
  // is new and empty; the second case names a socket nobody listens on.
  Environment cases[] = {
      {{"DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", runtime}},
      {{"DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/nobody-listens"}},
  };
  for (const Environment& environment : cases) {
    ProcessResult result = RunToEnd({"-Embedding"}, environment);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.standardError.find("bus"), std::string::npos) << result.standardError;
  }
}

TEST(BusServer, GdbusCallSeesTheInterfaceAndItsErrors) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  // Looks at the interface with a client that shares no code with BusClient. The two spaces in the
  // expected text are gdbus's own column alignment.
  ProcessResult introspection =
      RunProgramToEnd(Gdbus(), {"introspect", "--session", "--dest", kName, "--object-path", kClassPath}, {});
  EXPECT_NE(introspection.standardOutput.find("CreateInstance(in  o outer,"), std::string::npos)
      << introspection.standardOutput;
  // Refused on two grounds at once: gdbus exports no object at "/outer", and the id asked for is
  // not IUnknown.
  ProcessResult refused =
      RunProgramToEnd(Gdbus(),
                      {"call", "--session", "--dest", kName, "--object-path", kClassPath, "--method",
                       "com.merrowind.Quorvane.ClassFactory.CreateInstance", "/outer", kIDual},
                      {});
  EXPECT_NE(refused.exitStatus, 0);
  EXPECT_NE(refused.standardError.find("com.merrowind.Quorvane.Error.CLASS_E_NOAGGREGATION: 0x80040110"),
            std::string::npos)
      << refused.standardError;
}

TEST(BusServer, ACleanBusStartsTheRegisteredServerForAClient) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Registered());
  BusClient client(bus.Address());
  ASSERT_TRUE(client.Connected()) << bus.Address();
  // No instance has been started by the test. This call is what makes the bus start one and hold
  // the message until the name is taken.
  std::string object = client.Create();
  EXPECT_FALSE(object.empty());
  EXPECT_NE(client.ServerPid(), 0u);
  EXPECT_TRUE(client.Call(object, kUnknown, "Release").value);
  EXPECT_TRUE(RunUntil([&] { return NameHasNoOwner(client); }));
}

TEST(BusServer, AStrayCallStartsAnInstanceThatEndsAfterItsGrace) {
  // The variable is set on the daemon, and the instances it starts inherit it; a grace of one
  // second keeps the wait below short.
  PrivateBus bus(Environment{{"QUORVANE_SERVED_GRACE_SECONDS", "1"}});
  ASSERT_TRUE(bus.Registered());
  BusClient client(bus.Address());
  ASSERT_TRUE(client.Connected()) << bus.Address();
  // No object with this path was created. The bus cannot know that, so it starts an instance just
  // to deliver the call.
  Reply stray = client.Call(std::string(kClassPath) + "/obj99", kUnknown, "Release");
  EXPECT_FALSE(stray.value);
  // Matches the beginning of the name, as the bus has separate errors for an unknown object,
  // interface and method.
  EXPECT_EQ(stray.error.rfind("org.freedesktop.DBus.Error.Unknown", 0), 0u) << stray.Text();
  // The call started an instance; with nothing to serve it leaves the bus and ends.
  EXPECT_TRUE(RunUntil([&] { return NameHasNoOwner(client) && bus.Instances().empty(); }, 60000));
}

TEST(BusServer, AHundredCreateReleaseCyclesInARowAllSucceed) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Registered());
  BusClient client(bus.Address());
  ASSERT_TRUE(client.Connected()) << bus.Address();
  // Each Release may be the last one and end the instance just as the next cycle calls. A call
  // must then be taken by the old instance or by a new one the bus starts, but never be lost
  // between the two.
  for (int cycle = 0; cycle < 100; ++cycle) {
    Reply created = client.Call(kClassPath, kFactory, "CreateInstance", g_variant_new("(os)", "/", kIUnknown));
    ASSERT_TRUE(created.value) << "cycle " << cycle << ": " << created.Text();
    const char* object = nullptr;
    g_variant_get(created.value.get(), "(&o)", &object);
    Reply released = client.Call(object, kUnknown, "Release");
    ASSERT_TRUE(released.value) << "cycle " << cycle << ": " << released.Text();
  }
  EXPECT_TRUE(RunUntil([&] { return NameHasNoOwner(client) && bus.Instances().empty(); }, 60000));
}

TEST(BusServer, AClientIsRefusedAtItsQuotaWhileOthersAreAnswered) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  Reply refused;
  int created = 0;
  // The bound of 1000 only stops the loop should there be no quota. The counter is not raised for
  // the refused call, so 256 means that many were created and the next was turned down.
  for (; created < 1000; ++created) {
    refused = server.client.Call(kClassPath, kFactory, "CreateInstance", g_variant_new("(os)", "/", kIUnknown));
    if (!refused.value) break;
  }
  EXPECT_EQ(created, 256);
  EXPECT_EQ(ErrorOf(refused), "E_OUTOFMEMORY");
  EXPECT_NE(refused.message.find("0x8007000E: Ran out of memory: this client already has 256 objects"),
            std::string::npos)
      << refused.message;
  // The quota belongs to a client, so a second one is served while the first has used up its own.
  BusClient other;
  std::string object = other.Create();
  ASSERT_FALSE(object.empty());
  EXPECT_EQ(other.Call(object, kDispatch, "GetTypeInfoCount").Text(), "(1,)");
  // Enumerators and connections have limits of their own, counted apart.
  int enumerators = 0;
  // All of these come from a single object, so it is the enumerators that reach the limit here and
  // not the objects.
  for (; enumerators < 1000; ++enumerators) {
    refused = other.Call(object, kContainer, "EnumConnectionPoints");
    if (!refused.value) break;
  }
  EXPECT_EQ(enumerators, 256);
  EXPECT_NE(refused.message.find("256 enumerators"), std::string::npos) << refused.message;
  // Giving objects back makes room again.
  std::string first = std::string(kClassPath) + "/obj1";
  EXPECT_TRUE(server.client.Call(first, kUnknown, "Release").value);
  EXPECT_FALSE(server.client.Create().empty());
}

TEST(BusServer, ABlockingClientsAdviseSaysTheCallMustBeAsynchronous) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  std::string object = server.client.Create();
  // The point can be addressed by its path without FindConnectionPoint; holding the object is
  // enough.
  std::string point = object + "/DTestATLEvents";
  server.client.ExportSink("/sinks/good", true);
  // The client waits for the answer without running its main loop, so its sink cannot answer.
  Reply blocked = server.client.CallBlocking(point, kPoint, "Advise", g_variant_new("(o)", "/sinks/good"));
  EXPECT_EQ(ErrorOf(blocked), "RPC_E_TIMEOUT");
  EXPECT_NE(blocked.message.find("0x8001011F"), std::string::npos) << blocked.message;
  EXPECT_NE(blocked.message.find("the sink /sinks/good did not answer"), std::string::npos) << blocked.message;
  EXPECT_NE(blocked.message.find("asynchronously"), std::string::npos) << blocked.message;
  // Called so that its main loop runs, the same sink connects.
  EXPECT_TRUE(server.client.Call(point, kPoint, "Advise", g_variant_new("(o)", "/sinks/good")).value);
}

TEST(BusServer, AClientSeesOnlyItsOwnConnections) {
  EmbeddedServer server;
  ASSERT_TRUE(server.Ready());
  BusClient& first = server.client;
  BusClient second;
  std::string object = first.Create();
  std::string point = object + "/DTestATLEvents";
  first.ExportSink("/sinks/first", true);
  second.ExportSink("/sinks/second", true);
  // Connected before the second client has access, so there is something it must not be shown.
  ASSERT_TRUE(first.Call(point, kPoint, "Advise", g_variant_new("(o)", "/sinks/first")).value);
  EXPECT_EQ(ErrorOf(second.Call(point, kPoint, "EnumConnections")), "E_ACCESSDENIED");
  EXPECT_EQ(ErrorOf(second.Call(point, kPoint, "Advise", g_variant_new("(o)", "/sinks/second"))), "E_ACCESSDENIED");
  ASSERT_TRUE(first.Call(object, kUnknown, "Grant", g_variant_new("(s)", second.UniqueName().c_str())).value);
  // The point answers IUnknown with itself, and its references are its object's.
  Reply asked = second.Call(point, kUnknown, "QueryInterface", g_variant_new("(s)", kIUnknown));
  EXPECT_EQ(asked.Text(), "('" + point + "', '" + kPoint + "')");
  ASSERT_TRUE(second.Call(point, kPoint, "Advise", g_variant_new("(o)", "/sinks/second")).value);
  // Reads the client's list through a fresh enumerator and releases it again, since one left over
  // would keep the object alive and the instance would not end. A refusal comes back as its error
  // text, which the searches then fail on.
  auto listed = [&](BusClient& client) {
    Reply enumerator = client.Call(point, kPoint, "EnumConnections");
    if (!enumerator.value) return enumerator.Text();
    const char* path = nullptr;
    g_variant_get(enumerator.value.get(), "(&o)", &path);
    std::string text =
        client.Call(path, "com.merrowind.Quorvane.IEnumConnections", "Next", g_variant_new("(u)", 9u)).Text();
    client.Call(path, kUnknown, "Release");
    return text;
  };
  std::string seenBySecond = listed(second);
  EXPECT_NE(seenBySecond.find("/sinks/second"), std::string::npos) << seenBySecond;
  EXPECT_EQ(seenBySecond.find("/sinks/first"), std::string::npos) << seenBySecond;
  // The first client's bus name must not show either: it would reveal who else is connected even
  // with the sink's path left out.
  EXPECT_EQ(seenBySecond.find(first.UniqueName()), std::string::npos) << seenBySecond;
  std::string seenByFirst = listed(first);
  EXPECT_NE(seenByFirst.find("/sinks/first"), std::string::npos) << seenByFirst;
  EXPECT_EQ(seenByFirst.find("/sinks/second"), std::string::npos) << seenByFirst;
  // The second client's reference, taken through the point, keeps the object after its creator lets go.
  EXPECT_TRUE(first.Call(object, kUnknown, "Release").value);
  EXPECT_EQ(second.Call(object, kDispatch, "GetTypeInfoCount").Text(), "(1,)");
  // Neither client has called Unadvise, so the exit that follows also shows that a connected sink
  // does not keep the object alive.
  EXPECT_TRUE(second.Call(point, kUnknown, "Release").value);
  EXPECT_TRUE(server.instance.WaitForExit(nullptr));
}

TEST(BusServer, OtherProgramsCannotActivateTheApplicationsActions) {
  TestHttpServer http;
  http.Page("/actions", "<html><head><title>Actions Page</title></head><body>hi</body></html>");
  RunningInstance instance({http.Url("/actions")});
  ASSERT_TRUE(instance.WaitForWindow("Actions Page", http));
  BusClient client;
  ASSERT_TRUE(WaitForServer(client, instance.Pid()));
  // The calls go to the unique name, so they reach this very process and cannot start another one.
  Reply owner = client.Bus("GetNameOwner", g_variant_new("(s)", kName));
  ASSERT_TRUE(owner.value);
  const char* unique = nullptr;
  g_variant_get(owner.value.get(), "(&s)", &unique);
  // The parameters are floating values that Call consumes, so each case can be used once. The two
  // null arguments in the "(sava{sv})" cases make empty arrays.
  struct Case {
    const char* path;
    const char* interfaceName;
    const char* method;
    GVariant* parameters;
  } cases[] = {
      {"/org/gtk/Application/anonymous", "org.gtk.Actions", "List", nullptr},
      {"/org/gtk/Application/anonymous", "org.gtk.Actions", "Activate",
       g_variant_new("(sava{sv})", "about", nullptr, nullptr)},
      {"/org/gtk/Application/anonymous/window/1", "org.gtk.Actions", "Activate",
       g_variant_new("(sava{sv})", "new", nullptr, nullptr)},
      {"/org/gtk/Profiler", "org.gnome.Sysprof3.Profiler", "Stop", nullptr},
  };
  // Listing the actions is refused as well as activating them, and so are GTK's own objects
  // outside the application's.
  for (const Case& c : cases) {
    Reply reply = client.Call(c.path, c.interfaceName, c.method, c.parameters, unique);
    EXPECT_EQ(reply.error, "org.freedesktop.DBus.Error.AccessDenied") << c.path << " " << c.method << reply.Text();
  }
  // The error alone would not show that nothing happened; had "about" been carried out, its window
  // would be open.
  EXPECT_TRUE(FindWindows("About Quorvane").empty());
}
