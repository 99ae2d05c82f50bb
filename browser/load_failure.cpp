/*
 * Turns an error's domain and code into a sentence for the user, or into nothing when the failure
 * needs no notice. LoadFailureReason picks the domain first, because a code has meaning only
 * within its domain, and then a helper for that domain picks the sentence by code. Codes without a
 * sentence fall back to the engine's message, except in the policy domain, where they stay silent.
 */
#include "load_failure.h"

#include <gio/gio.h>

namespace {

// What the engine says, for a failure without words of our own.
std::string Unexplained(const std::string& message) {
  return message.empty() ? "The page could not be loaded." : "The page could not be loaded: " + message;
}

// Domains are compared by name, as the caller passes no quark. Evaluating G_IO_ERROR and its like
// registers the quark, so the name is never null here.
bool Is(const std::string& domain, GQuark quark) { return domain == g_quark_to_string(quark); }

std::optional<std::string> NetworkReason(int code, const std::string& message) {
  switch (code) {
    case G_IO_ERROR_CANCELLED: return std::nullopt;
    case G_IO_ERROR_CONNECTION_REFUSED: return "The server refused the connection: nothing answers at that address.";
    case G_IO_ERROR_TIMED_OUT: return "The server took too long to answer.";
    // GLib gives G_IO_ERROR_BROKEN_PIPE the same value, so a broken pipe lands here too and a case
    // of its own would not compile.
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_NOT_CONNECTED: return "The connection to the server was reset before the page arrived.";
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE: return "The server cannot be reached: check the network connection.";
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_AUTH_FAILED:
    case G_IO_ERROR_PROXY_NEED_AUTH:
    case G_IO_ERROR_PROXY_NOT_ALLOWED: return "The proxy server refused the connection.";
    case G_IO_ERROR_NOT_FOUND: return "The file could not be found.";
    case G_IO_ERROR_PERMISSION_DENIED: return "The file could not be read: permission denied.";
    default: return Unexplained(message);
  }
}

std::optional<std::string> EngineNetworkReason(int code, const std::string& message) {
  using namespace engine_error;
  switch (code) {
    case kNetworkCancelled: return std::nullopt;
    case kNetworkTransport: return "The connection to the server failed.";
    case kNetworkUnknownProtocol: return "The address uses a protocol that this browser cannot open.";
    case kNetworkFileDoesNotExist: return "The file could not be found.";
    default: return Unexplained(message);
  }
}

// Takes no message, since an unlisted code, such as 102, is not reported at all.
std::optional<std::string> EnginePolicyReason(int code) {
  using namespace engine_error;
  switch (code) {
    case kPolicyCannotShowUri: return "The address cannot be shown by this browser.";
    case kPolicyCannotUseRestrictedPort: return "The address uses a port that browsers keep closed for safety.";
    // The load was ignored, became a download, or gave way to another one.
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> LoadFailureReason(const std::string& domain, int code, const std::string& message) {
  if (Is(domain, G_IO_ERROR)) return NetworkReason(code, message);
  // The code is left out here and for TLS: every resolver error gets the same sentence.
  if (Is(domain, G_RESOLVER_ERROR)) return "The server's name could not be found: check the address.";
  if (Is(domain, G_TLS_ERROR)) return "A secure connection to the server could not be made.";
  if (domain == engine_error::kNetworkDomain) return EngineNetworkReason(code, message);
  if (domain == engine_error::kPolicyDomain) return EnginePolicyReason(code);
  // A plug-in or a download takes the load over.
  if (domain == engine_error::kPluginDomain || domain == engine_error::kDownloadDomain) return std::nullopt;
  return Unexplained(message);
}
