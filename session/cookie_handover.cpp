/*
 * Turns the descriptor number in an environment variable into a close-on-exec channel, or -1 for
 * an unusable one.
 */
#include "cookie_handover.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "spawn_program.h"

namespace session {

int TakeHandoverChannel() {
  const char* value = std::getenv(platform::kChannelVariable);
  int channel = -1;
  if (value && *value) {
    char* end = nullptr;
    long parsed = std::strtol(value, &end, 10);
    // The whole text must parse: "2", "7x" and "1024" each leave channel at -1.
    if (end && *end == '\0' && parsed > STDERR_FILENO && parsed < 1024) channel = static_cast<int>(parsed);
  }
  g_unsetenv(platform::kChannelVariable);
  // A number that names no open descriptor is ignored.
  if (channel < 0 || fcntl(channel, F_SETFD, FD_CLOEXEC) != 0) return -1;
  return channel;
}

}  // namespace session
