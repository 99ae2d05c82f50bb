/*
 * Asks GIO to open a URI with its default application, or to give the command line registered for
 * a content type.
 */
#include "desktop_open.h"

#include <gio/gio.h>

namespace platform {

LaunchFailure OpenWithDefaultHandler(const std::string& uri, std::string* message) {
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return LaunchFailure::None;
  if (message) *message = error->message;
  return LaunchFailureOf(error);
}

std::optional<std::string> DefaultCommandForType(const std::string& contentType) {
  // FALSE also accepts an application that takes only file paths, not URIs.
  g_autoptr(GAppInfo) app = g_app_info_get_default_for_type(contentType.c_str(), FALSE);
  if (!app) return std::nullopt;
  const char* command = g_app_info_get_commandline(app);
  if (!command) return std::nullopt;
  return command;
}

}  // namespace platform
