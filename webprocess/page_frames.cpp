// Runs inside each web process. The engine's navigation policy does not say whether a navigation
// is the page's own or a frame's; in here the page knows. While the program asks for it, the
// page's own navigations that a page starts are held back before their first request leaves, and
// the program is told of each; a frame's navigations go ahead untouched.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "page_frames_messages.h"

namespace {

bool g_holdPageNavigations = false;
WebKitWebExtension* g_extension = nullptr;
// Our own script world, which the page's scripts cannot reach: nothing of the page can remove or
// come before what listens there.
WebKitScriptWorld* g_world = nullptr;

// Set when the page's own navigation is on its way: the engine asks the page's document whether it
// may be left (beforeunload, which a frame's navigation asks of the frame's document alone), or the
// page's address changes. Taken by the next request for a document at the page's address, which is
// that navigation's first. Neither depends on the address being new: a navigation to the address
// already shown, or to one held back before (which the page's address keeps), is seen too.
constexpr const char* kAwaitingKey = "quorvane-awaiting-page-request";

void AwaitPageRequest(WebKitWebPage* page) { g_object_set_data(G_OBJECT(page), kAwaitingKey, GINT_TO_POINTER(1)); }

void on_page_uri_changed(WebKitWebPage* page, GParamSpec*, gpointer) { AwaitPageRequest(page); }

// Called from the page's beforeunload, in our world; the page is found by its id, as the listener
// may outlive it.
void on_page_before_unload(guint64* pageId) {
  if (WebKitWebPage* page = webkit_web_extension_get_page(g_extension, *pageId)) AwaitPageRequest(page);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* pageId = g_new(guint64, 1);
  *pageId = webkit_web_page_get_id(page);
  g_autoptr(JSCValue) listener =
      jsc_value_new_function(context, nullptr, G_CALLBACK(on_page_before_unload), pageId, g_free, G_TYPE_NONE, 0);
  g_autoptr(JSCValue) window = jsc_context_get_global_object(context);
  g_autoptr(JSCValue) added = jsc_value_object_invoke_method(window, "addEventListener", G_TYPE_STRING, "beforeunload",
                                                             JSC_TYPE_VALUE, listener, G_TYPE_NONE);
}

// A web request for a document says so; a request of another scheme (a local file) has no header
// that could tell.
bool AsksForADocument(WebKitURIRequest* request, const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);
  if (g_strcmp0(scheme, "http") != 0 && g_strcmp0(scheme, "https") != 0) return true;
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
  return accept && std::strncmp(accept, "text/html", 9) == 0;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  const char* pageUri = webkit_web_page_get_uri(page);
  if (!g_object_get_data(G_OBJECT(page), kAwaitingKey) || !uri || !pageUri || std::strcmp(uri, pageUri) != 0 ||
      !AsksForADocument(request, uri))
    return FALSE;
  g_object_set_data(G_OBJECT(page), kAwaitingKey, nullptr);
  if (!g_holdPageNavigations || redirected) return FALSE;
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
  g_extension = extension;
  // Made before any page, so that every frame's window is cleared in it too.
  g_world = webkit_script_world_new_with_name("quorvane-page-frames");
  g_signal_connect(g_world, "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
