/*
 * Starts other programs in sessions of their own, sorts the reasons why a start fails, and takes
 * over the show command that a starter left in the environment. SpawnDetached and StartProgram
 * both go through SpawnInNewSession: the first adds variables to the child's environment and
 * reports text, the second searches the PATH and reports a LaunchFailure, which LaunchFailureOf
 * derives from the GLib error.
 */
#include "spawn.h"

#include <gio/gio.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {
namespace {

// Runs in the child between fork and exec, where only async-signal-safe calls such as setsid are
// allowed: nothing here may allocate, log or take a lock.
void StartNewSession(gpointer) { setsid(); }

gboolean SpawnInNewSession(const std::vector<std::string>& argv, gchar** environment, GSpawnFlags flags,
                           GError** error) {
  // The pointers borrow argv's strings, which outlive the call; the vector has to end in a null
  // pointer.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an intermediate child that
  // it reaps at once, so the new process belongs to init and never becomes our zombie.
  return g_spawn_async(nullptr, args.data(), environment, flags, StartNewSession, nullptr, nullptr, error);
}

}  // namespace

std::string ExecutablePath() {
  gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  if (!path) return "";
  std::string result = path;
  g_free(path);
  return result;
}

bool SpawnDetached(const std::vector<std::string>& argv,
                   const std::vector<std::pair<std::string, std::string>>& environmentAdditions, std::string* error) {
  if (argv.empty()) {
    if (error) *error = "no program to start";
    return false;
  }
  // The additions go into a copy, so our own environment stays unchanged. g_environ_setenv may
  // move the array, so its result replaces the old pointer.
  gchar** environment = g_get_environ();
  for (const auto& [name, value] : environmentAdditions)
    environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);

  GError* spawnError = nullptr;
  gboolean started = SpawnInNewSession(argv, environment, G_SPAWN_DEFAULT, &spawnError);
  g_strfreev(environment);
  if (!started) {
    if (error) *error = spawnError->message;
    g_error_free(spawnError);
  }
  return started;
}

LaunchFailure StartProgram(const std::vector<std::string>& argv, std::string* message) {
  if (argv.empty()) return LaunchFailure::NotFound;
  GError* error = nullptr;
  if (SpawnInNewSession(argv, nullptr, G_SPAWN_SEARCH_PATH, &error)) return LaunchFailure::None;
  // The kind and the text are both taken from the error before it is freed.
  LaunchFailure failure = LaunchFailureOf(error);
  if (message) *message = error->message;
  g_error_free(error);
  return failure;
}

LaunchFailure LaunchFailureOf(const GError* error) {
  if (!error) return LaunchFailure::None;
  // Error codes are numbered separately in each domain, so a code means something only once its
  // domain is matched.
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
    // The whole value must be a number from 0 to 11: "6" gives 6, while "6x" and "12" leave
    // SW_SHOWNORMAL.
    if (end && *end == '\0' && parsed >= 0 && parsed <= 11) show = static_cast<int>(parsed);
  }
  // Comes after the parsing, because value points into the environment that this call changes.
  g_unsetenv(kShowCommandVariable);
  return show;
}

}  // namespace platform
