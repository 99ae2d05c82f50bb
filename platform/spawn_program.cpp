#include "spawn_program.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

GSpawnError SpawnErrorOf(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR: return G_SPAWN_ERROR_NOENT;
    case EACCES: return G_SPAWN_ERROR_ACCES;
    case EPERM: return G_SPAWN_ERROR_PERM;
    case ENOMEM: return G_SPAWN_ERROR_NOMEM;
    case ENOEXEC: return G_SPAWN_ERROR_NOEXEC;
    case ELIBBAD: return G_SPAWN_ERROR_LIBBAD;
    case EISDIR: return G_SPAWN_ERROR_ISDIR;
    case E2BIG: return G_SPAWN_ERROR_TOO_BIG;
    default: return G_SPAWN_ERROR_FAILED;
  }
}

// The descriptor at which a child finds the channel it inherits: the first after the standard ones.
constexpr int kChildChannel = STDERR_FILENO + 1;

// posix_spawn starts the program without copying this (large) process as fork would, in a session
// of its own, with no standard input and none of our other descriptors but inherited, which it
// finds at kChildChannel. The child is ours until it ends: the main loop reaps it then, so it never
// lingers as a zombie; if we end first, the system takes it over.
gboolean SpawnInNewSession(const std::vector<std::string>& argv, gchar** environment, bool searchPath, GError** error,
                           int inherited = -1) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (inherited >= 0) posix_spawn_file_actions_adddup2(&actions, inherited, kChildChannel);
  posix_spawn_file_actions_addclosefrom_np(&actions, inherited >= 0 ? kChildChannel + 1 : kChildChannel);
  posix_spawnattr_init(&attributes);
  // A fresh program: no blocked signals, and none ignored because we ignore it (SIGPIPE, say).
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  char** env = environment ? environment : environ;
  int code = searchPath ? posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env)
                        : posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) {
    g_set_error(error, G_SPAWN_ERROR, SpawnErrorOf(code), "Failed to execute \"%s\": %s", args[0], std::strerror(code));
    return FALSE;
  }
  g_child_watch_add(
      pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return TRUE;
}

}  // namespace

std::string ExecutablePath() {
  g_autofree gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  return path ? path : "";
}

namespace {

std::optional<Error> SpawnDetachedInheriting(
    const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environmentAdditions,
    int inherited) {
  if (argv.empty()) return Error{"no program to start"};
  g_auto(GStrv) environment = g_get_environ();
  for (const auto& [name, value] : environmentAdditions)
    environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
  environment = inherited >= 0
                    ? g_environ_setenv(environment, kChannelVariable, std::to_string(kChildChannel).c_str(), TRUE)
                    : g_environ_unsetenv(environment, kChannelVariable);

  g_autoptr(GError) spawnError = nullptr;
  if (SpawnInNewSession(argv, environment, false, &spawnError, inherited)) return std::nullopt;
  return Error{spawnError->message};
}

}  // namespace

std::optional<Error> SpawnDetached(const std::vector<std::string>& argv,
                                   const std::vector<std::pair<std::string, std::string>>& environmentAdditions) {
  return SpawnDetachedInheriting(argv, environmentAdditions, -1);
}

Result<int> SpawnWithChannel(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& environmentAdditions) {
  // Without a channel (no descriptors left) the program still starts, with nothing handed over.
  auto withoutChannel = [&]() -> Result<int> {
    if (std::optional<Error> failed = SpawnDetachedInheriting(argv, environmentAdditions, -1)) return *failed;
    return -1;
  };
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return withoutChannel();
  // The child's end is moved above the descriptor it is given at, so that giving it there always
  // makes a copy that stays open across the exec.
  int childEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, kChildChannel + 1);
  close(ends[1]);
  if (childEnd < 0) {
    close(ends[0]);
    return withoutChannel();
  }
  std::optional<Error> failed = SpawnDetachedInheriting(argv, environmentAdditions, childEnd);
  close(childEnd);
  if (failed) {
    close(ends[0]);
    return *failed;
  }
  return ends[0];
}

LaunchFailure StartProgram(const std::vector<std::string>& argv, std::string* message) {
  if (argv.empty()) return LaunchFailure::NotFound;
  g_autoptr(GError) error = nullptr;
  if (SpawnInNewSession(argv, nullptr, true, &error)) return LaunchFailure::None;
  if (message) *message = error->message;
  return LaunchFailureOf(error);
}

LaunchFailure LaunchFailureOf(const GError* error) {
  if (!error) return LaunchFailure::None;
  if (error->domain == G_SPAWN_ERROR) {
    switch (error->code) {
      case G_SPAWN_ERROR_NOENT: return LaunchFailure::NotFound;
      case G_SPAWN_ERROR_ACCES:
      case G_SPAWN_ERROR_PERM: return LaunchFailure::AccessDenied;
      case G_SPAWN_ERROR_NOMEM: return LaunchFailure::OutOfMemory;
      case G_SPAWN_ERROR_NOEXEC:
      case G_SPAWN_ERROR_LIBBAD:
      case G_SPAWN_ERROR_ISDIR: return LaunchFailure::NotExecutable;
      default: return LaunchFailure::Other;
    }
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_SUPPORTED: return LaunchFailure::NoHandler;
      case G_IO_ERROR_NOT_FOUND: return LaunchFailure::NotFound;
      case G_IO_ERROR_PERMISSION_DENIED: return LaunchFailure::AccessDenied;
      default: return LaunchFailure::Other;
    }
  }
  return LaunchFailure::Other;
}

int TakeStartupShowCommand() {
  const char* value = std::getenv(kShowCommandVariable);
  int show = SW_SHOWNORMAL;
  if (value && *value) {
    char* end = nullptr;
    long parsed = std::strtol(value, &end, 10);
    if (end && *end == '\0' && parsed >= 0 && parsed <= 11) show = static_cast<int>(parsed);
  }
  g_unsetenv(kShowCommandVariable);
  return show;
}

}  // namespace platform
