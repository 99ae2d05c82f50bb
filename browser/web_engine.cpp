#include "web_engine.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "page_frames_messages.h"
#include "web_engine_internal.h"

namespace {

WebEngineOptions g_options;
WebKitWebContext* g_context = nullptr;
bool g_holdPageNavigations = false;
WebKitSettings* g_settings = nullptr;

// Web data holds logins: the folder is the user's alone, also when it was made earlier with a
// wider mode.
bool MakePrivateFolder(const std::string& path, std::string* error) {
  if (path.empty()) return true;
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0 || g_chmod(path.c_str(), 0700) != 0) {
    if (error) *error = "cannot create the folder " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

void ServeScheme(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<SchemeReply> reply;
  if (g_options.schemeHandler) reply = g_options.schemeHandler(uri ? uri : "");
  if (!reply) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "There is no page at %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(reply->body.data(), reply->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(reply->body.size()), reply->mimeType.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void SetUpContext(WebKitWebContext* context, WebKitWebsiteDataManager* data) {
  // A certificate that does not verify ends the load, whatever the engine's default.
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  if (!g_options.dataDirectory.empty()) {
    // Persistent cookies survive the process and reach every instance started after it.
    std::string cookies = g_options.dataDirectory + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  if (g_options.sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  if (!g_options.webProcessExtensions.empty()) {
    webkit_web_context_set_web_extensions_directory(context, g_options.webProcessExtensions.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_boolean(FALSE));
  }
  if (!g_options.scheme.empty()) {
    webkit_web_context_register_uri_scheme(context, g_options.scheme.c_str(), ServeScheme, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, g_options.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, g_options.scheme.c_str());
  }
}

}  // namespace

bool ConfigureWebEngine(const WebEngineOptions& options, std::string* error) {
  g_options = options;
  return MakePrivateFolder(options.dataDirectory, error) && MakePrivateFolder(options.cacheDirectory, error);
}

const WebEngineOptions& WebEngineConfiguration() { return g_options; }

WebKitCookieManager* WebEngineCookieManager() {
  return webkit_website_data_manager_get_cookie_manager(
      webkit_web_context_get_website_data_manager(WebEngineContext()));
}

void HoldPageNavigations(bool hold) {
  if (hold == g_holdPageNavigations || g_options.webProcessExtensions.empty()) return;
  g_holdPageNavigations = hold;
  WebKitWebContext* context = WebEngineContext();
  // A web process started ahead of need reads the initialisation data of its time: it hears this too.
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_boolean(hold));
  webkit_web_context_send_message_to_all_extensions(
      context, webkit_user_message_new(kHoldPageNavigations, g_variant_new_boolean(hold)));
}

WebKitWebContext* WebEngineContext() {
  if (!g_context) {
    WebKitWebsiteDataManager* data =
        g_options.localStorageDirectory.empty()
            ? webkit_website_data_manager_new("base-data-directory", OrNull(g_options.dataDirectory),
                                              "base-cache-directory", OrNull(g_options.cacheDirectory), nullptr)
            : webkit_website_data_manager_new("base-data-directory", OrNull(g_options.dataDirectory),
                                              "base-cache-directory", OrNull(g_options.cacheDirectory),
                                              "local-storage-directory", g_options.localStorageDirectory.c_str(),
                                              nullptr);
    g_context = webkit_web_context_new_with_website_data_manager(data);
    SetUpContext(g_context, data);
    g_object_unref(data);
  }
  return g_context;
}

WebKitSettings* WebEngineSettings() {
  if (!g_settings) {
    g_settings = webkit_settings_new();
    // A script may open a window only from a user's action, so a page cannot start windows (and
    // with them processes) without limit.
    webkit_settings_set_javascript_can_open_windows_automatically(g_settings, FALSE);
    if (!g_options.hardwareAcceleration)
      webkit_settings_set_hardware_acceleration_policy(g_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return g_settings;
}
