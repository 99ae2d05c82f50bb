/*
 * Starts programs as child processes and watches them from the test's side, either run to their
 * end with their output collected or kept alive while the test looks at their windows. Each start
 * lays a private home under the caller's own variables, builds the environment and argv, and
 * spawns without automatic reaping, so waitpid here can fetch the exit status. Waits for the
 * program poll inside RunUntil rather than block. The window lookups go through RunAndRead, which
 * does block until its command ends.
 */
#include "e2e_support.h"

#include <signal.h>
#include <sys/wait.h>

#include "main_loop.h"
#include "test_home.h"

#ifndef QUORVANE_BINARY
#define QUORVANE_BINARY "quorvane"
#endif

namespace {

// Later entries overwrite earlier ones, so callers append their own variables after the home's. An
// empty value removes the three display and bus variables, but sets any other to an empty string.
// The caller frees the result with g_strfreev.
gchar** MakeEnvironment(const Environment& additions) {
  gchar** environment = g_get_environ();
  for (const auto& [name, value] : additions) {
    if (value.empty() && (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS"))
      environment = g_environ_unsetenv(environment, name.c_str());
    else
      environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
  }
  return environment;
}

// program must outlive the vector.
std::vector<char*> MakeArgv(const std::vector<std::string>& arguments, const char* program = QUORVANE_BINARY) {
  // The vector holds pointers into the arguments' strings, so those must outlive it too.
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::string Program() {
  // A relative path is resolved against the current directory; symbolic links are not followed.
  gchar* path = g_canonicalize_filename(QUORVANE_BINARY, nullptr);
  std::string program = path;
  g_free(path);
  return program;
}

std::string RunAndRead(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  // Errors and the exit status are ignored: a command that can't start gives "", like one that
  // prints nothing.
  g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
               nullptr, &out, nullptr, nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

// The XDG folders are set along with HOME because inherited values would otherwise take precedence
// over it.
Environment HomeEnvironment(const std::string& folder) {
  return {{"HOME", folder},
          {"XDG_CONFIG_HOME", folder + "/config"},
          {"XDG_DATA_HOME", folder + "/data"},
          {"XDG_CACHE_HOME", folder + "/cache"}};
}

ProcessResult RunToEnd(const std::vector<std::string>& arguments, const Environment& environment, int timeoutMs) {
  return RunProgramToEnd(QUORVANE_BINARY, arguments, environment, timeoutMs);
}

ProcessResult RunProgramToEnd(const std::string& program, const std::vector<std::string>& arguments,
                              const Environment& environment, int timeoutMs) {
  Environment all = HomeEnvironment(MakeTempFolder("home"));
  all.insert(all.end(), environment.begin(), environment.end());
  gchar** env = MakeEnvironment(all);
  auto argv = MakeArgv(arguments, program.c_str());
  GPid pid = 0;
  gint outFd = -1, errFd = -1;
  ProcessResult result;
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr,
                                &outFd, &errFd, nullptr)) {
    g_strfreev(env);
    return result;
  }
  g_strfreev(env);
  GIOChannel* out = g_io_channel_unix_new(outFd);
  GIOChannel* err = g_io_channel_unix_new(errFd);
  g_io_channel_set_close_on_unref(out, TRUE);
  g_io_channel_set_close_on_unref(err, TRUE);
  int status = 0;
  // WNOHANG makes each poll return at once, so the main loop keeps turning. After a timeout the
  // child is killed and then waited for, so no zombie stays behind.
  bool done = RunUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
  if (!done) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  gchar* text = nullptr;
  gsize length = 0;
  if (g_io_channel_read_to_end(out, &text, &length, nullptr) == G_IO_STATUS_NORMAL)
    result.standardOutput.assign(text, length);
  g_free(text);
  if (g_io_channel_read_to_end(err, &text, &length, nullptr) == G_IO_STATUS_NORMAL)
    result.standardError.assign(text, length);
  g_free(text);
  g_io_channel_unref(out);
  g_io_channel_unref(err);
  g_spawn_close_pid(pid);
  // A program that calls exit(3) gives 3; one ended by a signal or by the timeout gives -1.
  result.exitStatus = done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<std::string> ActivationCommand(const std::string& serviceFileText) {
  std::vector<std::string> command;
  GKeyFile* file = g_key_file_new();
  if (g_key_file_load_from_data(file, serviceFileText.c_str(), serviceFileText.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar* name = g_key_file_get_string(file, "D-BUS Service", "Name", nullptr);
    gchar* exec = g_key_file_get_string(file, "D-BUS Service", "Exec", nullptr);
    gchar** argv = nullptr;
    // Name=a.b with Exec=/bin/x "c d" gives {a.b, /bin/x, c d}; if either key is absent or the
    // quoting is broken, the result stays empty.
    if (name && exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
      command.push_back(name);
      for (gchar** arg = argv; *arg; ++arg) command.push_back(*arg);
    }
    g_strfreev(argv);
    g_free(name);
    g_free(exec);
  }
  g_key_file_free(file);
  return command;
}

std::vector<std::string> FindWindows(const std::string& text) {
  std::vector<std::string> windows;
  // xdotool takes a regular expression; the caption is plain text.
  gchar* pattern = g_regex_escape_string(text.c_str(), -1);
  std::string out = RunAndRead({"xdotool", "search", "--name", pattern});
  g_free(pattern);
  // Output "12\n34\n" splits into "12", "34" and an empty last piece, which the loop skips.
  gchar** lines = g_strsplit(out.c_str(), "\n", -1);
  for (gchar** line = lines; *line; ++line)
    if (**line) windows.push_back(*line);
  g_strfreev(lines);
  return windows;
}

std::string WindowProperty(const std::string& window, const std::string& property) {
  return RunAndRead({"xprop", "-id", window, property});
}

RunningInstance::RunningInstance(const std::vector<std::string>& arguments, const Environment& environment,
                                 const std::string& home)
    : m_home(home.empty() ? MakeTempFolder("home") : home) {
  Environment all = HomeEnvironment(m_home);
  all.insert(all.end(), environment.begin(), environment.end());
  gchar** env = MakeEnvironment(all);
  auto argv = MakeArgv(arguments);
  g_spawn_async(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &m_pid, nullptr);
  g_strfreev(env);
}

RunningInstance::~RunningInstance() {
  // A pid of 0 means the start failed, and kill(0) would signal the test's own process group. Once
  // the exit has been collected, the number may belong to another process.
  if (m_pid && !m_exited) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_pid) g_spawn_close_pid(m_pid);
}

bool RunningInstance::WaitForWindow(const std::string& caption, TestHttpServer&, std::string* window, int timeoutMs) {
  gint64 nextLook = 0;
  return RunUntil(
      [&] {
        // The clock counts microseconds, so xdotool is started at most every 0.1 s, the first time
        // at once.
        if (g_get_monotonic_time() < nextLook) return false;
        nextLook = g_get_monotonic_time() + 100000;
        auto found = FindWindows(caption);
        if (found.empty()) return false;
        if (window) *window = found.front();
        return true;
      },
      timeoutMs);
}

bool RunningInstance::WaitForExit(int* exitStatus, int timeoutMs) {
  // The status can be collected only once, so later calls answer from the stored one.
  if (!m_exited) {
    int status = 0;
    m_exited = RunUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeoutMs);
    if (m_exited) m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (exitStatus) *exitStatus = m_status;
  return m_exited;
}
