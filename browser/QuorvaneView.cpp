#include "QuorvaneView.h"

#include <glibmm/main.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>

#include <utility>

#include "address.h"
#include "cookie_sync.h"
#include "file_url.h"
#include "launch_rules.h"
#include "message_box.h"
#include "profile.h"
#include "settings.h"
#include "spawn_program.h"
#include "trace.h"
#include "typed_text.h"
#include "zoom_levels.h"

namespace {

// The caption suffix after a page's title.
constexpr const char* kCaptionSuffix = " -- Quorvane (TM)";

// What the launch limit asks. For a page's launches the site is the page's, whose launches the
// user allows or stops; the user's own (File > New held down) are asked about without naming one.
constexpr const char* kLaunchPromptQuestion = "Start more new windows from %s?";
constexpr const char* kLaunchPromptDetail =
    "New windows are being opened from this page faster than a few a second, each one a new "
    "instance of Quorvane.";
constexpr const char* kUserLaunchPromptQuestion = "Start more new windows?";
constexpr const char* kUserLaunchPromptDetail =
    "New windows are being opened faster than a few a second, each one a new instance of Quorvane.";

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// The search page the user stored in the profile, else the default one. Read at every use, as the
// profile always is, so that a change shows at the next search.
std::string SearchAddressSetting() {
  g_autofree gchar* stored = g_strdup(platform::GetProfileString(kSettingsSection, kSearchAddress).c_str());
  std::string searchAddress = g_strstrip(stored);
  if (searchAddress.empty()) return platform::kDefaultSearchAddress;
  if (platform::IsUsableSearchAddress(searchAddress)) return searchAddress;
  platform::Trace("%s \"%s\" in the profile is no http or https address with %%s for the words; searching at %s\n",
                  kSearchAddress, searchAddress.c_str(), platform::kDefaultSearchAddress);
  return platform::kDefaultSearchAddress;
}

// An address as the notice names it: page data can make one as long as a page.
std::string ShortAddress(const std::string& url) {
  constexpr glong kLongest = 100;
  if (g_utf8_strlen(url.c_str(), -1) <= kLongest) return url;
  g_autofree gchar* cut = g_utf8_substring(url.c_str(), 0, kLongest);
  return std::string(cut) + "\u2026";
}

}  // namespace

CQuorvaneView::CQuorvaneView(IBrowserFrame& frame, const BrowserServices& services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      m_frame(frame),
      m_services(services),
      m_session(services.session),
      m_launcher(services.launcher ? *services.launcher : m_ownLauncher),
      m_Browser(services),
      m_DownloadBrowser(NewHiddenControl()),
      m_popups(m_Browser) {
  // Above the page, which the control adds once it is created.
  pack_start(m_notice, false, false);
  m_Browser.signal_before_navigate2().connect(sigc::mem_fun(*this, &CQuorvaneView::OnBeforeNavigate2Explorer1));
  m_Browser.signal_title_change().connect(sigc::mem_fun(*this, &CQuorvaneView::OnTitleChangeBrowser));
  m_Browser.signal_new_window2().connect(sigc::mem_fun(*this, &CQuorvaneView::OnNewWindow2));
  m_Browser.SetSearchAddressSource(&SearchAddressSetting);
  m_Browser.signal_page_load().connect(sigc::mem_fun(*this, &CQuorvaneView::on_browser_page_load));
  m_Browser.signal_link_middle_click().connect(sigc::mem_fun(*this, &CQuorvaneView::OnLinkMiddleClick));
  // The hidden control's downloads are left to the instance its pop-up goes to: nobody keeps
  // them, which cancels them.
  m_Browser.signal_file_download().connect(sigc::mem_fun(*this, &CQuorvaneView::on_browser_file_download));
  m_Browser.signal_navigation_to_download().connect(
      sigc::mem_fun(*this, &CQuorvaneView::on_browser_navigation_to_download));
  m_Browser.signal_opener_post().connect(sigc::mem_fun(*this, &CQuorvaneView::on_browser_opener_post));
  m_Browser.signal_close_request().connect(sigc::mem_fun(*this, &CQuorvaneView::on_browser_close_request));
  m_Browser.signal_opener_severed().connect(sigc::mem_fun(*this, &CQuorvaneView::on_opener_link_ended));
}

std::unique_ptr<CWebBrowser2> CQuorvaneView::NewHiddenControl() {
  auto hidden = std::make_unique<CWebBrowser2>(m_services);
  hidden->signal_before_navigate2().connect(sigc::mem_fun(*this, &CQuorvaneView::OnBeforeNavigateNewWindow));
  return hidden;
}

CQuorvaneView::~CQuorvaneView() {
  m_DownloadBrowser->DestroyWindow();
  m_Browser.DestroyWindow();
}

bool CQuorvaneView::OnInitialUpdate() {
  if (!m_Browser.Create(this)) {
    platform::MessageBox("Unable to create browser control!", platform::MessageIcon::None);
    return false;
  }
  // A click or a key press on the page may cause one launch of the user's own; the rest are the
  // page's. Connected ahead of the engine, which may keep the event for itself.
  if (Gtk::Widget* page = m_Browser.EngineWidget()) {
    page->signal_button_press_event().connect(sigc::mem_fun(*this, &CQuorvaneView::on_page_button_press), false);
    page->signal_key_press_event().connect(sigc::mem_fun(*this, &CQuorvaneView::on_page_key_press), false);
  }
  return true;
}

void CQuorvaneView::LoadInitialPage(const std::string& initialUrl) {
  if (!initialUrl.empty())
    Navigate(initialUrl);
  else if (std::optional<platform::Error> failed = m_Browser.GoHome())
    ReportFailure(failed->message);
}

void CQuorvaneView::NavigateTo(const std::string& url) {
  m_launches.NoteUserCommand();
  Navigate(url);
}

void CQuorvaneView::Navigate(const std::string& url) {
  if (std::optional<platform::Error> failed = m_Browser.Navigate(url)) ReportFailure(failed->message);
}

void CQuorvaneView::ReportFailure(const std::string& description) {
  // From the main loop: the caller may be start-up, before the window shows, or a handler that
  // must not wait on a modal box. The box goes with the view if the view goes first.
  Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*this, &CQuorvaneView::on_failure_idle), description));
}

void CQuorvaneView::on_failure_idle(const std::string& description) {
  platform::ReportFailure(description, platform::FailureSource::Other, &m_frame.GetWindow());
}

void CQuorvaneView::OnBack() {
  m_launches.NoteUserCommand();
  m_Browser.GoBack();
}

void CQuorvaneView::OnForward() {
  m_launches.NoteUserCommand();
  m_Browser.GoForward();
}

void CQuorvaneView::OnRefresh() { m_Browser.Refresh(); }
void CQuorvaneView::OnStop() { m_Browser.Stop(); }

void CQuorvaneView::OnZoomIn() { m_Browser.SetZoomLevel(NextZoomLevel(m_Browser.GetZoomLevel(), true)); }
void CQuorvaneView::OnZoomOut() { m_Browser.SetZoomLevel(NextZoomLevel(m_Browser.GetZoomLevel(), false)); }
void CQuorvaneView::OnZoomReset() { m_Browser.SetZoomLevel(kDefaultZoomLevel); }

void CQuorvaneView::OnPrint() {
  // Goes with the view if the view goes first.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CQuorvaneView::on_print_idle));
}

void CQuorvaneView::on_print_idle() {
  std::unique_ptr<DialogCover> cover = m_frame.CoverWithDialog();
  m_Browser.Print(m_frame.GetWindow());
}

// The chooser is modal but runs no loop of its own: whatever brought the command (a key, a menu,
// an assistive tool) has returned before the user answers.
void CQuorvaneView::OnFileOpen() {
  if (m_openDialog) {
    m_openDialog->present();
    return;
  }
  m_openDialog = std::make_unique<Gtk::FileChooserDialog>(m_frame.GetWindow(), "Open", Gtk::FILE_CHOOSER_ACTION_OPEN);
  m_openDialog->set_modal(true);
  m_openDialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  m_openDialog->add_button("_Open", Gtk::RESPONSE_OK);
  m_openDialog->set_default_response(Gtk::RESPONSE_OK);
  auto all = Gtk::FileFilter::create();
  all->set_name("All Files (*.*)");
  all->add_pattern("*");
  m_openDialog->add_filter(all);
  m_openDialog->signal_response().connect(sigc::mem_fun(*this, &CQuorvaneView::on_open_dialog_response));
  m_openCover = m_frame.CoverWithDialog();
  m_openDialog->show();
}

void CQuorvaneView::on_open_dialog_response(int response) {
  std::string path = response == Gtk::RESPONSE_OK ? m_openDialog->get_filename() : "";
  m_openDialog->hide();
  m_openCover.reset();
  // Not from inside its own signal: the dialog goes once the main loop is back.
  m_closedDialog = std::move(m_openDialog);
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CQuorvaneView::on_open_dialog_idle));
  if (path.empty()) return;
  m_launches.NoteUserCommand();
  Navigate(FileUrlFromPath(path));
}

void CQuorvaneView::on_open_dialog_idle() { m_closedDialog.reset(); }

void CQuorvaneView::LaunchLastURL() {
  m_launches.NoteUserCommand();
  RequestLaunch(m_strLastURL, platform::SW_SHOWNORMAL, false);
}

void CQuorvaneView::OnBeforeNavigate2Explorer1(CWebBrowser2::NavigationRequest& request) {
  // A frame's navigation is part of the page on screen: it loads in place. The control holds back
  // the page's own and raises it again once it knows.
  if (request.frame == CWebBrowser2::NavigationFrame::PageOrFrame) {
    request.cancel = m_frame.OpenInNewWindow();
    return;
  }
  if (m_frame.OpenInNewWindow()) {
    LaunchAsNewWindow(request.url, request.pageStarted);
    request.cancel = true;
  }
}

// The address field and the last URL follow the page's own load, never a frame's: they show where
// the page goes from the moment it starts, and the page still on screen when it never gets there.
void CQuorvaneView::on_browser_page_load(CWebBrowser2::PageLoad load, const std::string& url) {
  if (url.empty()) return;
  if (load == CWebBrowser2::PageLoad::Committed) m_popups.OnPageCommitted();
  if (load == CWebBrowser2::PageLoad::Committed && WithoutFragment(url) != m_launchPage) {
    m_launchPage = WithoutFragment(url);
    m_launches.NewPage();
    m_notice.Clear();
  }
  if (load == CWebBrowser2::PageLoad::Ended)
    m_frame.RestoreAddress(url);
  else
    m_frame.SetAddress(url);
  m_strLastURL = url;
}

void CQuorvaneView::OnBeforeNavigateNewWindow(CWebBrowser2::NavigationRequest& request) {
  platform::Trace("New window navigated: %s\n", request.url.c_str());
  // The new instance shows the pop-up and loads it itself; loading it here as well would request
  // it twice (a posted form submitted twice) and run its scripts where nobody sees them.
  request.cancel = true;
  m_DownloadBrowser->Stop();
  RequestLaunch(request.url, platform::SW_MINIMIZE, true, true);
}

void CQuorvaneView::OnTitleChangeBrowser(const std::string& text) {
  if (!m_frame.IsWindow()) return;
  m_captionChange.emit(text + kCaptionSuffix);
}

// The link is the page's: its address passes the same rules as any a page hands over.
void CQuorvaneView::OnLinkMiddleClick(const std::string& url) { LaunchAsNewWindow(url, true); }

void CQuorvaneView::LaunchAsNewWindow(const std::string& url, bool pageStarted) {
  std::string stored = platform::GetProfileString(kSettingsSection, kOpenNewWindowsMinimized);
  RequestLaunch(url, IsSettingOn(stored) ? platform::SW_MINIMIZE : platform::SW_SHOWNORMAL, pageStarted);
}

void CQuorvaneView::RequestLaunch(const std::string& url, int showCommand, bool pageStarted, bool popup) {
  gint64 now = g_get_monotonic_time();
  if (pageStarted) {
    launch::HandOver handOver = launch::HandOverOf(m_Browser.PageAddress(), url);
    if (handOver == launch::HandOver::Drop) {
      platform::Trace("New window on an empty page not started: %s\n", url.c_str());
      return;
    }
    // An address the engine would not open at top level from this page must not become another
    // instance's start address, which that instance would load as the user's own.
    if (handOver == launch::HandOver::Refuse) {
      platform::Trace("A page may not start a new instance on %s\n", url.c_str());
      m_notice.Say("No new window was opened: this page may not open " + ShortAddress(url) + ".");
      return;
    }
  }
  // The page's address is its own; one launch per click or key press on it is the user's.
  launch::Origin origin = !pageStarted || m_launches.TakeUserInput(now) ? launch::Origin::User : launch::Origin::Page;
  int generation = launch::ChildGeneration(m_launcher.Generation(), origin, m_launches.UserActed());
  if (generation < 0) {
    platform::Trace("Too long a chain of windows opened by pages; not started: %s\n", url.c_str());
    m_notice.Say("No new window was opened for " + ShortAddress(url) +
                 ": windows opened by pages have gone on opening more without you. A click on this page lets "
                 "it open one.");
    return;
  }
  switch (m_launches.Decide(origin, now)) {
    case launch::Verdict::Launch: Launch(url, showCommand, generation, popup); break;
    case launch::Verdict::Ask:
      m_pendingLaunch = {url, showCommand, generation, popup};
      AskBeforeMoreLaunches(origin);
      break;
    case launch::Verdict::Drop:
      platform::Trace("New window not started while the user is asked: %s\n", url.c_str());
      break;
    case launch::Verdict::Refuse:
      platform::Trace("New window refused to a stopped page: %s\n", url.c_str());
      StopRefusedPage();
      break;
  }
}

// A modal question shown without a loop of its own: the answer comes back as a signal, so nothing
// that is being dispatched now (an engine callback, a key) waits on the user.
void CQuorvaneView::AskBeforeMoreLaunches(launch::Origin origin) {
  if (!m_launchPrompt) {
    m_launchPrompt = std::make_unique<Gtk::MessageDialog>(m_frame.GetWindow(), "", false, Gtk::MESSAGE_QUESTION,
                                                          Gtk::BUTTONS_NONE, true);
    m_launchPrompt->set_title("Quorvane");
    m_launchPrompt->add_button("_Stop", Gtk::RESPONSE_REJECT);
    m_launchPrompt->add_button("_Allow", Gtk::RESPONSE_ACCEPT);
    m_launchPrompt->set_default_response(Gtk::RESPONSE_REJECT);
    m_launchPrompt->signal_response().connect(sigc::mem_fun(*this, &CQuorvaneView::on_launch_prompt_response));
  }
  if (origin == launch::Origin::User) {
    m_launchPrompt->set_message(kUserLaunchPromptQuestion);
    m_launchPrompt->set_secondary_text(kUserLaunchPromptDetail);
  } else {
    g_autofree gchar* question =
        g_strdup_printf(kLaunchPromptQuestion, platform::SiteOf(m_Browser.PageAddress()).c_str());
    m_launchPrompt->set_message(question);
    m_launchPrompt->set_secondary_text(kLaunchPromptDetail);
  }
  if (!m_launchPromptCover) m_launchPromptCover = m_frame.CoverWithDialog();
  m_launchPrompt->present();
}

void CQuorvaneView::on_launch_prompt_response(int response) {
  m_launchPrompt->hide();
  m_launchPromptCover.reset();
  bool allowed = response == Gtk::RESPONSE_ACCEPT;
  m_launches.Answer(allowed, g_get_monotonic_time());
  PendingLaunch pending = std::exchange(m_pendingLaunch, {});
  if (allowed) {
    Launch(pending.url, pending.showCommand, pending.generation, pending.popup);
  } else if (m_launches.PageRefused()) {
    StopRefusedPage();
  }
}

// The page goes on showing, but loads nothing more and its pop-up is dropped; its further
// requests are refused until another page is on show.
void CQuorvaneView::StopRefusedPage() {
  m_Browser.Stop();
  m_DownloadBrowser->DestroyWindow();
}

bool CQuorvaneView::on_page_button_press(GdkEventButton*) {
  m_launches.NoteUserInput(g_get_monotonic_time());
  return false;
}

bool CQuorvaneView::on_page_key_press(GdkEventKey*) {
  m_launches.NoteUserInput(g_get_monotonic_time());
  return false;
}

void CQuorvaneView::on_browser_file_download(const std::shared_ptr<CDownload>& download) { m_download.emit(download); }

// The field and the last URL took the address when the navigation began; a download shows no
// page, so they go back to the page on show, unless the user has typed into the field since.
void CQuorvaneView::on_browser_navigation_to_download(const std::string& url) {
  std::string page = m_Browser.PageAddress();
  m_frame.RestoreAddress(page);
  if (m_strLastURL == url) m_strLastURL = page;
}

void CQuorvaneView::OnNewWindow2(CWebBrowser2::NewWindowRequest& request) {
  platform::Trace("NewWindow2\n");
  // Creating the hidden control anew drops the previous pop-up's, with whatever it still loads.
  // A control of its own for each: the last one's goes, unless its pop-up's link keeps it.
  ++m_popupGeneration;
  m_DownloadBrowser = NewHiddenControl();
  m_lastPopup = m_DownloadBrowser.get();
  if (!m_DownloadBrowser->Create(nullptr)) {
    request.cancel = true;
    return;
  }
  m_DownloadBrowser->SetRegisterAsBrowser(true);
  request.receiver = m_DownloadBrowser.get();
}

void CQuorvaneView::Launch(const std::string& url, int showCommand, int chainNumber, bool popup) {
  std::shared_ptr<session::LaunchLink> link;
  if (std::optional<platform::Error> failed =
          m_launcher.Start(url, showCommand, chainNumber, m_session, popup ? &link : nullptr)) {
    m_notice.Say("No new window was opened for " + ShortAddress(url) + ": Quorvane could not be started (" +
                 failed->message + ").");
    return;
  }
  if (!link) return;
  // The new page has an opener when the page holds a handle of its window (window.open's, which the
  // page marked; not noopener, not a link the user followed). The hidden control whose window the
  // handle stands for then stays with the link; a later pop-up has made another meanwhile.
  unsigned generation = m_popupGeneration;
  sigc::slot<void(const std::string&)> take = sigc::track_obj(
      [this, generation, link](const std::string& mark) {
        bool linked = !mark.empty() && generation == m_popupGeneration && !m_Browser.PageOrigin().empty();
        link->SetOpener(linked);
        if (linked) m_popups.Adopt(std::exchange(m_DownloadBrowser, NewHiddenControl()), link, mark);
      },
      *this);
  m_DownloadBrowser->ReadOpenedMark([take](const std::string& mark) { take(mark); });
}

CWebBrowser2* CQuorvaneView::LastPopupControl() {
  if (m_lastPopup == m_DownloadBrowser.get() || m_popups.Keeps(m_lastPopup)) return m_lastPopup;
  return nullptr;
}

void CQuorvaneView::LinkToOpener(std::shared_ptr<session::LaunchLink> link) {
  m_openerLink = std::move(link);
  m_Browser.SetOpener(true);
  m_openerLink->signal_message().connect(sigc::mem_fun(*this, &CQuorvaneView::on_opener_link_message));
  m_openerLink->signal_close_requested().connect(sigc::mem_fun(*this, &CQuorvaneView::on_browser_close_request));
  m_openerLink->signal_ended().connect(sigc::mem_fun(*this, &CQuorvaneView::on_opener_link_ended));
}

void CQuorvaneView::on_opener_link_message(const std::string& data, const std::string& origin,
                                           const std::string& targetOrigin) {
  m_Browser.DeliverFromOpener(data, origin, targetOrigin);
}

void CQuorvaneView::on_browser_opener_post(const std::string& data, const std::string& origin,
                                           const std::string& targetOrigin) {
  if (m_openerLink) m_openerLink->Post(data, origin, targetOrigin == "/" ? origin : targetOrigin);
}

// A linked pop-up closes itself, or its opener closes it: the window goes as File > Exit takes it.
// A page of a window the user opened may not close it.
void CQuorvaneView::on_browser_close_request() {
  if (m_openerLink && m_frame.IsWindow()) m_frame.GetWindow().close();
}

void CQuorvaneView::on_opener_link_ended() {
  if (!m_openerLink) return;
  m_Browser.SetOpener(false);
  // The link may be inside its own signal: it goes from the main loop.
  Glib::signal_idle().connect_once([link = std::exchange(m_openerLink, nullptr)] {});
}
