// Runs inside each web process. The engine's navigation policy does not say whether a navigation
// is the page's own or a frame's; in here the page knows. While the program asks for it, the
// page's own navigations that a page starts are held back before their first request leaves, and
// the program is told of each; a frame's navigations go ahead untouched.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "page_frames_messages.h"

namespace {

bool g_holdPageNavigations = false;

// Set when the page's address changes, as it does when its own load starts; the next request for
// a document at that address is that load's first.
constexpr const char* kAwaitingKey = "quorvane-awaiting-page-request";

void on_page_uri_changed(WebKitWebPage* page, GParamSpec*, gpointer) {
  g_object_set_data(G_OBJECT(page), kAwaitingKey, GINT_TO_POINTER(1));
}

bool AsksForADocument(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
  return accept && std::strncmp(accept, "text/html", 9) == 0;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  bool awaiting = g_object_get_data(G_OBJECT(page), kAwaitingKey) != nullptr;
  g_object_set_data(G_OBJECT(page), kAwaitingKey, nullptr);
  const char* uri = webkit_uri_request_get_uri(request);
  const char* pageUri = webkit_web_page_get_uri(page);
  if (!g_holdPageNavigations || !awaiting || redirected || !uri || !pageUri || std::strcmp(uri, pageUri) != 0 ||
      !AsksForADocument(request))
    return FALSE;
  WebKitUserMessage* held = webkit_user_message_new(kPageNavigationHeld, g_variant_new_string(uri));
  webkit_web_page_send_message_to_view(page, held, nullptr, nullptr, nullptr);
  // Cancelling the request outright would leave the page an empty document in place of the one on
  // screen; a request that cannot be loaded fails the load before it commits.
  webkit_uri_request_set_uri(request, kHeldAddress);
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "notify::uri", G_CALLBACK(on_page_uri_changed), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kFramesKnown, nullptr), nullptr, nullptr, nullptr);
}

gboolean on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), kHoldPageNavigations) != 0 || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN))
    return FALSE;
  g_holdPageNavigations = g_variant_get_boolean(parameters);
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  auto* hold = const_cast<GVariant*>(data);
  if (hold && g_variant_is_of_type(hold, G_VARIANT_TYPE_BOOLEAN)) g_holdPageNavigations = g_variant_get_boolean(hold);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
