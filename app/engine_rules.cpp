/*
 * Maps a sandbox verdict to an error text and an address to the name of a built-in resource. Both
 * functions keep no state and return nullopt when there is nothing to report or serve, which
 * callers must check before using the result.
 */
#include "engine_rules.h"

#include <glib.h>

#include "address.h"

std::optional<platform::Error> SandboxError(platform::SandboxVerdict verdict) {
  std::string remedy = std::string("; or, to run web content without the sandbox at your own risk, set ") +
                       platform::kSandboxOffVariable + "=1 in the environment.";
  switch (verdict) {
    case platform::SandboxVerdict::HelperMissing:
      return platform::Error{std::string("web pages run in a sandbox, but its programs ") + platform::kSandboxHelper +
                             " and " + platform::kSandboxBusProxy +
                             " are not both installed.\nInstall them (Debian: apt install bubblewrap xdg-dbus-proxy)" +
                             remedy};
    case platform::SandboxVerdict::Unusable:
      return platform::Error{std::string("web pages run in a sandbox, but this system does not let ") +
                             platform::kSandboxHelper +
                             " (bubblewrap) create the namespaces it needs.\nAllow unprivileged user namespaces "
                             "(sysctl kernel.unprivileged_userns_clone=1, user.max_user_namespaces > 0, or an "
                             "AppArmor profile for bwrap)" +
                             remedy};
    // Verdicts other than the two above give no error, so a new kind of failure needs its own case
    // here or it passes as a working sandbox.
    default: return std::nullopt;
  }
}

std::optional<std::string> OwnPageResource(const std::string& uri) {
  g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return std::nullopt;
  std::string scheme = platform::OrEmpty(g_uri_get_scheme(parsed));
  std::string host = platform::OrEmpty(g_uri_get_host(parsed));
  std::string path = g_uri_get_path(parsed);
  if (g_ascii_strcasecmp(scheme.c_str(), kOwnScheme) != 0) return std::nullopt;
  if (host == "start" && (path.empty() || path == "/")) return "start/index.html";
  return std::nullopt;
}
