// The web engine shared by every web control of the process: one engine context with its
// website data, settings and URI schemes, configured once before the first control exists.
#pragma once

#include <string>

namespace platform {

struct WebEngineOptions {
  std::string dataDirectory;   // cookies, local storage; "" for the engine's default
  std::string cacheDirectory;  // HTTP cache; "" for the engine's default
  std::string homePage = "about:blank";
  bool hardwareAcceleration = true;
};

// Configures the engine; later calls change nothing that a created control already uses.
void ConfigureWebEngine(const WebEngineOptions& options);
const WebEngineOptions& WebEngineConfiguration();

}  // namespace platform
