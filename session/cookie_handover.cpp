#include "cookie_handover.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "spawn_program.h"

namespace session {

int TakeHandoverChannel() {
  const char* value = std::getenv(platform::kChannelVariable);
  int channel = -1;
  if (value && *value) {
    char* end = nullptr;
    long parsed = std::strtol(value, &end, 10);
    if (end && *end == '\0' && parsed > STDERR_FILENO && parsed < 1024) channel = static_cast<int>(parsed);
  }
  g_unsetenv(platform::kChannelVariable);
  // A number that names no open descriptor is ignored.
  if (channel < 0 || fcntl(channel, F_SETFD, FD_CLOEXEC) != 0) return -1;
  return channel;
}

std::string ReadHandover(int channel, int timeLimitMs) {
  std::string bytes;
  gint64 deadline = g_get_monotonic_time() + gint64(timeLimitMs) * 1000;
  fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
  bool complete = false;
  for (;;) {
    char buffer[16384];
    ssize_t size = read(channel, buffer, sizeof buffer);
    if (size > 0) {
      bytes.append(buffer, static_cast<size_t>(size));
      continue;
    }
    if (size == 0) {
      complete = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) break;
    gint64 left = (deadline - g_get_monotonic_time()) / 1000;
    if (left <= 0) break;
    pollfd wait{channel, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left));
  }
  close(channel);
  return complete ? bytes : "";
}

}  // namespace session
