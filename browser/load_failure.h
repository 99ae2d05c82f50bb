// Why a load of the page failed, in the words the user is shown. Free of the engine, so that a
// table of errors tests it: the wrapper hands over the error's domain by name and its code.
#pragma once

#include <optional>
#include <string>

// The engine's error domains and the codes of them that matter here, as the engine documents
// them; the wrapper checks at compile time that they are the engine's.
namespace engine_error {
inline constexpr const char* kNetworkDomain = "WebKitNetworkError";
inline constexpr const char* kPolicyDomain = "WebKitPolicyError";
inline constexpr const char* kPluginDomain = "WebKitPluginError";
inline constexpr const char* kDownloadDomain = "WebKitDownloadError";
inline constexpr int kNetworkTransport = 300;
inline constexpr int kNetworkUnknownProtocol = 301;
inline constexpr int kNetworkCancelled = 302;
inline constexpr int kNetworkFileDoesNotExist = 303;
inline constexpr int kPolicyCannotShowUri = 101;
inline constexpr int kPolicyCannotUseRestrictedPort = 103;
}  // namespace engine_error

// The reason for a failed load (domain: the error domain's name; message: the engine's own
// words), or nullopt when the failure is no problem of the page's: the load was stopped,
// replaced, or turned into a download, and nothing is to be shown.
std::optional<std::string> LoadFailureReason(const std::string& domain, int code, const std::string& message);
