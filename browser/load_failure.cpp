#include "load_failure.h"

#include <webkit2/webkit2.h>

namespace {

// What the engine says, for a failure without words of our own.
std::string Unexplained(const GError& error) {
  std::string message = error.message ? error.message : "";
  return message.empty() ? "The page could not be loaded." : "The page could not be loaded: " + message;
}

std::optional<std::string> NetworkReason(const GError& error) {
  switch (error.code) {
    case G_IO_ERROR_CANCELLED: return std::nullopt;
    case G_IO_ERROR_CONNECTION_REFUSED: return "The server refused the connection: nothing answers at that address.";
    case G_IO_ERROR_TIMED_OUT: return "The server took too long to answer.";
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
    default: return Unexplained(error);
  }
}

std::optional<std::string> EngineReason(const GError& error) {
  if (error.domain == WEBKIT_NETWORK_ERROR) {
    switch (error.code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return std::nullopt;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return "The address uses a protocol that this browser cannot open.";
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return "The file could not be found.";
      case WEBKIT_NETWORK_ERROR_TRANSPORT: return "The connection to the server failed.";
      default: return Unexplained(error);
    }
  }
  switch (error.code) {  // WEBKIT_POLICY_ERROR
    case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI: return "The address cannot be shown by this browser.";
    case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
      return "The address uses a port that browsers keep closed for safety.";
    // The load was ignored, became a download, or gave way to another one.
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> LoadFailureReason(const GError& error) {
  if (error.domain == G_IO_ERROR) return NetworkReason(error);
  if (error.domain == G_RESOLVER_ERROR) return "The server's name could not be found: check the address.";
  if (error.domain == G_TLS_ERROR) return "A secure connection to the server could not be made.";
  if (error.domain == WEBKIT_NETWORK_ERROR || error.domain == WEBKIT_POLICY_ERROR)
    return EngineReason(error);
  // A plug-in or a download takes the load over.
  if (error.domain == WEBKIT_PLUGIN_ERROR || error.domain == WEBKIT_DOWNLOAD_ERROR) return std::nullopt;
  return Unexplained(error);
}
