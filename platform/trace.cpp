/*
 * Formats a printf-style message and passes it, less one trailing newline, to GLib's log at debug
 * level.
 */
#include "trace.h"

#include <cstdarg>
#include <string>

namespace platform {

void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_autofree gchar* text = g_strdup_vprintf(format, args);
  va_end(args);
  std::string line = text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // The text goes in as an argument, so a percent sign in it is not formatted again.
  g_log(G_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "%s", line.c_str());
}

}  // namespace platform
