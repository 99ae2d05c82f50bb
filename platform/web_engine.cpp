/*
 * Hands out one WebKit context and one settings object, each built on its first request from the
 * options stored by ConfigureWebEngine and then returned as it is. Options stored after that
 * request do not reach the object.
 */
#include "web_engine.h"

#include "web_engine_internal.h"

namespace platform {
namespace {

WebEngineOptions g_options;
WebKitWebContext* g_context = nullptr;
WebKitSettings* g_settings = nullptr;

}  // namespace

void ConfigureWebEngine(const WebEngineOptions& options) { g_options = options; }
const WebEngineOptions& WebEngineConfiguration() { return g_options; }

WebKitWebContext* WebEngineContext() {
  if (!g_context) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", g_options.dataDirectory.empty() ? nullptr : g_options.dataDirectory.c_str(),
        "base-cache-directory", g_options.cacheDirectory.empty() ? nullptr : g_options.cacheDirectory.c_str(),
        nullptr);
    g_context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager, so the one from creation is dropped
    // here.
    g_object_unref(data);
  }
  return g_context;
}

WebKitSettings* WebEngineSettings() {
  if (!g_settings) {
    g_settings = webkit_settings_new();
    if (!g_options.hardwareAcceleration)
      webkit_settings_set_hardware_acceleration_policy(g_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return g_settings;
}

}  // namespace platform
