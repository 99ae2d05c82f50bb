#include "web_engine.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstring>

#include "page_frames_messages.h"

namespace {

// Web data holds logins: the folder is the user's alone, also when it was made earlier with a
// wider mode.
std::optional<platform::Error> MakePrivateFolder(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0 || g_chmod(path.c_str(), 0700) != 0)
    return platform::Error{"cannot create the folder " + path + ": " + std::strerror(errno)};
  return std::nullopt;
}

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

void ServeScheme(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<const SchemeHandler*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<SchemeReply> reply;
  if (handler) reply = handler(uri ? uri : "");
  if (!reply) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "There is no page at %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autoptr(GBytes) bytes = g_bytes_new(reply->body.data(), reply->body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(reply->body.size()), reply->mimeType.c_str());
}

void SetUpContext(const WebEngineOptions& options, WebKitWebContext* context, WebKitWebsiteDataManager* data) {
  // A certificate that does not verify ends the load, whatever the engine's default.
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  if (!options.dataDirectory.empty()) {
    // Persistent cookies survive the process and reach every instance started after it.
    std::string cookies = options.dataDirectory + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  if (options.sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  if (!options.webProcessExtensions.empty()) {
    webkit_web_context_set_web_extensions_directory(context, options.webProcessExtensions.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_boolean(FALSE));
  }
  if (!options.scheme.empty()) {
    // The context keeps a copy of the handler: a view that outlives the engine object keeps the
    // context, and may still ask for a page of the scheme.
    webkit_web_context_register_uri_scheme(context, options.scheme.c_str(), ServeScheme,
                                           new SchemeHandler(options.schemeHandler),
                                           [](gpointer handler) { delete static_cast<SchemeHandler*>(handler); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, options.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, options.scheme.c_str());
  }
}

}  // namespace

platform::Result<std::unique_ptr<WebEngine>> WebEngine::Create(WebEngineOptions options) {
  if (std::optional<platform::Error> error = MakePrivateFolder(options.dataDirectory)) return *error;
  if (std::optional<platform::Error> error = MakePrivateFolder(options.cacheDirectory)) return *error;
  return std::make_unique<WebEngine>(std::move(options));
}

WebEngine::WebEngine(WebEngineOptions options) : m_options(std::move(options)) {}

// The context is not disposed of: its engine processes end with the program's, as they always
// have. Disposing of it as an instance ended held up the pages of the instances started next (a
// pop-up's reply from its opener never arrived).
WebEngine::~WebEngine() { g_clear_object(&m_settings); }

WebKitCookieManager* WebEngine::CookieManager() {
  return webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(Context()));
}

void WebEngine::HoldPageNavigations(bool hold) {
  if (hold == m_holdPageNavigations || m_options.webProcessExtensions.empty()) return;
  m_holdPageNavigations = hold;
  WebKitWebContext* context = Context();
  // A web process started ahead of need reads the initialisation data of its time: it hears this too.
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_boolean(hold));
  webkit_web_context_send_message_to_all_extensions(
      context, webkit_user_message_new(kHoldPageNavigations, g_variant_new_boolean(hold)));
}

WebKitWebContext* WebEngine::Context() {
  if (!m_context) {
    g_autoptr(WebKitWebsiteDataManager) data =
        m_options.localStorageDirectory.empty()
            ? webkit_website_data_manager_new("base-data-directory", OrNull(m_options.dataDirectory),
                                              "base-cache-directory", OrNull(m_options.cacheDirectory), nullptr)
            : webkit_website_data_manager_new("base-data-directory", OrNull(m_options.dataDirectory),
                                              "base-cache-directory", OrNull(m_options.cacheDirectory),
                                              "local-storage-directory", m_options.localStorageDirectory.c_str(),
                                              nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(data);
    SetUpContext(m_options, m_context, data);
  }
  return m_context;
}

WebKitSettings* WebEngine::Settings() {
  if (!m_settings) {
    m_settings = webkit_settings_new();
    // A script may open a window only from a user's action, so a page cannot start windows (and
    // with them processes) without limit.
    webkit_settings_set_javascript_can_open_windows_automatically(m_settings, FALSE);
    if (!m_options.hardwareAcceleration)
      webkit_settings_set_hardware_acceleration_policy(m_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return m_settings;
}
