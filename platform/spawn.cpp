#include "spawn.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {
namespace {

void StartNewSession(gpointer) { setsid(); }

}  // namespace

std::string ExecutablePath() {
  gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  if (!path) return "";
  std::string result = path;
  g_free(path);
  return result;
}

bool SpawnDetached(const std::vector<std::string>& argv,
                   const std::vector<std::pair<std::string, std::string>>& environmentAdditions,
                   std::string* error) {
  if (argv.empty()) {
    if (error) *error = "no program to start";
    return false;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  gchar** environment = g_get_environ();
  for (const auto& [name, value] : environmentAdditions)
    environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);

  GError* spawnError = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an intermediate child that
  // it reaps at once, so the new process belongs to init and never becomes our zombie.
  gboolean started = g_spawn_async(nullptr, args.data(), environment, G_SPAWN_DEFAULT, StartNewSession,
                                   nullptr, nullptr, &spawnError);
  g_strfreev(environment);
  if (!started) {
    if (error) *error = spawnError->message;
    g_error_free(spawnError);
  }
  return started;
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
