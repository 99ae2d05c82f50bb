// The web control's downloads: which responses become files, whether the user asked for each
// (which decides whether it is saved at once or asks first), and the engine's download handed on
// as a CDownload.
#include "address.h"
#include "download_internal.h"
#include "download_name.h"
#include "webbrowser2.h"
#include "webbrowser2_engine.h"

// What the engine cannot show, or what the server marks as an attachment, is saved as a file.
// A frame's download is the page's doing, never the user's; the page's own turns the navigation
// into the download, and the page on show stays.
gboolean CWebBrowser2::Engine::DecideResponse(CWebBrowser2& self, WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) SeverOpenerFor(self, headers);
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!IsAttachment(platform::OrEmpty(disposition)) && webkit_response_policy_decision_is_mime_type_supported(decision))
    return FALSE;
  std::string uri =
      platform::OrEmpty(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision)));
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision))
    self.m_navigationToDownload.emit(uri);
  else
    self.NoteRequest(uri, false);
  webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

// "Download Linked File" saves the link the user chose.
gboolean CWebBrowser2::Engine::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                               gpointer data) {
  if (webkit_hit_test_result_context_is_link(hit))
    static_cast<CWebBrowser2*>(data)->NoteRequest(platform::OrEmpty(webkit_hit_test_result_get_link_uri(hit)), true);
  return FALSE;
}

// The engine context is every control's; each takes the downloads of its own view.
void CWebBrowser2::Engine::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<CWebBrowser2*>(data);
  if (!self->m_engine || webkit_download_get_web_view(download) != self->m_engine->view) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  bool byUser = self->TakeUserRequest(platform::OrEmpty(request ? webkit_uri_request_get_uri(request) : nullptr));
  std::shared_ptr<CDownload> adopted = AdoptDownload(download, byUser, self->PageAddress());
  self->m_fileDownload.emit(adopted);
}

void CWebBrowser2::NoteRequest(const std::string& uri, bool byUser) {
  if (uri.empty()) return;
  if (!byUser) {
    m_userRequests.erase(uri);
    return;
  }
  // A handful is all that can be on its way at once; older ones led nowhere.
  constexpr size_t kKept = 16;
  if (m_userRequests.size() >= kKept) m_userRequests.clear();
  m_userRequests.insert(uri);
}

bool CWebBrowser2::TakeUserRequest(const std::string& uri) { return m_userRequests.erase(uri) > 0; }
