/*
 * Maps a failed load to the http address to try next, or to "" when the error's domain and code
 * show no connection failure.
 */
#include "https_fallback.h"

#include <gio/gio.h>

#include "address.h"

bool IsConnectionFailure(const std::string& domain, int code) {
  if (domain == g_quark_to_string(G_TLS_ERROR)) return code != G_TLS_ERROR_BAD_CERTIFICATE;
  if (domain != g_quark_to_string(G_IO_ERROR)) return false;
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_CLOSED: return true;
    default: return false;
  }
}

std::string HttpFallbackFor(const HttpsAttempt& attempt, const std::string& failing, const std::string& domain,
                            int code) {
  // A failure on another host, say after a redirect, tells nothing about the address that was
  // completed, so it gets no fallback.
  if (attempt.fallback.empty() || !IsConnectionFailure(domain, code) ||
      platform::HostOf(failing) != platform::HostOf(attempt.secure))
    return "";
  return attempt.fallback;
}
