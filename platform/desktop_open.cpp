#include "desktop_open.h"

#include <gio/gio.h>

namespace platform {

LaunchFailure OpenWithDefaultHandler(const std::string& uri, std::string* message) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return LaunchFailure::None;
  LaunchFailure failure = LaunchFailureOf(error);
  if (message) *message = error->message;
  g_error_free(error);
  return failure;
}

std::optional<std::string> DefaultCommandForType(const std::string& contentType) {
  GAppInfo* app = g_app_info_get_default_for_type(contentType.c_str(), FALSE);
  if (!app) return std::nullopt;
  const char* command = g_app_info_get_commandline(app);
  std::optional<std::string> result;
  if (command) result = command;
  g_object_unref(app);
  return result;
}

}  // namespace platform
