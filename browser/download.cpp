#include "download.h"

#include <glib.h>

#include "address.h"
#include "download_folder.h"
#include "download_internal.h"
#include "download_name.h"

// The engine's download and its signals turned into the download's events. The handlers' data is
// the CDownload; they are disconnected before it goes.
struct DownloadEngine {
  DownloadEngine(CDownload& owner, WebKitDownload* download)
      : owner(owner), download(WEBKIT_DOWNLOAD(g_object_ref(download))) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), &owner);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), &owner);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), &owner);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), &owner);
  }

  ~DownloadEngine() {
    g_signal_handlers_disconnect_by_data(download, &owner);
    g_object_unref(download);
  }

  // Always answered here, so the engine's default (the suggested name, replacing what is there)
  // never runs; the destination is set now or, for a download that asks, once the user agrees.
  static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer data) {
    static_cast<CDownload*>(data)->OnDestination(platform::OrEmpty(suggested));
    return TRUE;
  }

  static void on_received_data(WebKitDownload* download, guint64, gpointer data) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
    static_cast<CDownload*>(data)->OnReceived(
        static_cast<std::int64_t>(webkit_download_get_received_data_length(download)),
        static_cast<std::int64_t>(total));
  }

  static void on_failed(WebKitDownload*, GError* error, gpointer data) {
    bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    static_cast<CDownload*>(data)->OnFailed(cancelled, error ? error->message : "");
  }

  static void on_finished(WebKitDownload* download, gpointer data) {
    static_cast<CDownload*>(data)->OnFinished(IsComplete(download));
  }

  // The engine reports a download finished also when the server closed the connection before the
  // length it announced; a body sent encoded has another length, which the file cannot be held to.
  static bool IsComplete(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (announced == 0 || (encoding && g_ascii_strcasecmp(encoding, "identity") != 0)) return true;
    return webkit_download_get_received_data_length(download) == announced;
  }

  static std::shared_ptr<CDownload> Adopt(WebKitDownload* download, bool userRequested,
                                          const std::string& pageAddress) {
    std::shared_ptr<CDownload> adopted(new CDownload());
    adopted->m_engine = std::make_unique<DownloadEngine>(*adopted, download);
    adopted->m_userRequested = userRequested;
    WebKitURIRequest* request = webkit_download_get_request(download);
    adopted->m_source = request ? platform::OrEmpty(webkit_uri_request_get_uri(request)) : "";
    adopted->m_site = platform::SiteOf(pageAddress.empty() ? adopted->m_source : pageAddress);
    // A partial file never replaces anything, whatever name it was given.
    webkit_download_set_allow_overwrite(download, FALSE);
    return adopted;
  }

  CDownload& owner;
  WebKitDownload* const download;
};

std::shared_ptr<CDownload> AdoptDownload(WebKitDownload* download, bool userRequested, const std::string& pageAddress) {
  return DownloadEngine::Adopt(download, userRequested, pageAddress);
}

CDownload::~CDownload() {
  bool ended = m_state == State::Finished || m_state == State::Failed || m_state == State::Cancelled;
  WebKitDownload* download = m_engine->download;
  g_object_ref(download);
  m_engine.reset();
  if (!ended) {
    if (!m_cancelling) webkit_download_cancel(download);
    RemovePartial(m_partial);
  }
  g_object_unref(download);
}

void CDownload::Save() {
  if (m_state == State::Asking) Start();
}

// The engine answers a cancel later; a second one meanwhile would find its download gone.
void CDownload::Cancel() {
  if (m_cancelling || (m_state != State::Starting && m_state != State::Asking && m_state != State::Running)) return;
  m_cancelling = true;
  webkit_download_cancel(m_engine->download);
}

void CDownload::OnDestination(const std::string& suggested) {
  m_name = SanitiseDownloadName(suggested);
  if (m_userRequested)
    Start();
  else
    SetState(State::Asking);
}

void CDownload::Start() {
  platform::Result<std::string> folder = DownloadFolder();
  if (!folder) {
    m_error = folder.error().message;
    m_failed = true;
    m_cancelling = true;
    SetState(State::Failed);
    webkit_download_cancel(m_engine->download);
    return;
  }
  m_folder = std::move(*folder);
  m_partial = NewPartialPath(m_folder);
  g_autofree gchar* uri = g_filename_to_uri(m_partial.c_str(), nullptr, nullptr);
  webkit_download_set_destination(m_engine->download, uri);
  SetState(State::Running);
}

void CDownload::OnReceived(std::int64_t received, std::int64_t total) {
  m_received = received;
  m_total = total;
  m_changed.emit();
}

void CDownload::OnFailed(bool cancelled, const std::string& reason) {
  if (m_failed) return;
  m_failed = true;
  RemovePartial(m_partial);
  m_error = reason;
  SetState(cancelled ? State::Cancelled : State::Failed);
}

// The engine emits this after a failure too; only a download that did not fail is complete.
void CDownload::OnFinished(bool complete) {
  if (m_failed) return;
  if (!complete) {
    OnFailed(false, "the connection ended before the whole file arrived.");
    return;
  }
  platform::Result<std::string> path = MoveIntoPlace(m_partial, m_folder, m_name);
  if (!path) {
    m_failed = true;
    m_error =
        "The file is complete in " + m_partial + " but could not be named " + m_name + ": " + path.error().message;
    SetState(State::Failed);
    return;
  }
  m_path = std::move(*path);
  m_name = BaseName(m_path);
  SetState(State::Finished);
}

void CDownload::SetState(State state) {
  m_state = state;
  m_changed.emit();
}
