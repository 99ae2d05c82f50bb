// The browser view: the visible web control that shows the pages and the hidden one that catches
// the windows pages open. It decides, for every navigation, whether it happens in place or in a
// new instance of the program.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/filechooserdialog.h>

#include <functional>
#include <memory>
#include <string>

#include "browser_frame.h"
#include "browser_services.h"
#include "launch_limit.h"
#include "launcher.h"
#include "notice_bar.h"
#include "popup_links.h"
#include "webbrowser2.h"

namespace Gtk {
class MessageDialog;
}

class CQuorvaneView : public Gtk::Box {
 public:
  // services: what the application hands every window (see BrowserServices); they outlive the view.
  CQuorvaneView(IBrowserFrame& frame, const BrowserServices& services);
  ~CQuorvaneView() override;

  // Creates the visible control. When it cannot be created, tells the user and returns false.
  bool OnInitialUpdate();
  // Sends the control to the first page: initialUrl, taken as a typed address is (words are
  // searched), or home when that is empty. An address the control refuses is reported and the view
  // goes on.
  void LoadInitialPage(const std::string& initialUrl);
  // The page's requests wait until ReleaseRequests (see CWebBrowser2::HoldRequests).
  void HoldRequests() { m_Browser.HoldRequests(); }
  void ReleaseRequests() { m_Browser.ReleaseRequests(); }

  // The browser commands and the frame's navigations. A refused address is reported to the user
  // once the main loop is back, so a caller never waits on the message box.
  void NavigateTo(const std::string& url);
  const std::string& GetLastURL() const { return m_strLastURL; }
  void OnBack();
  void OnForward();
  void OnRefresh();
  void OnStop();
  void OnFileOpen();
  // File > New: a new instance on the last URL, in a normal window. It is the user's own launch,
  // counted by the window's limit like every other, so a key held down meets the question.
  void LaunchLastURL();
  // Page zoom in steps, and back to the page's own size.
  void OnZoomIn();
  void OnZoomOut();
  void OnZoomReset();
  // Opens the print dialog once the main loop is back: the dialog runs a loop of its own, which
  // must not run inside the dispatch that asked for it.
  void OnPrint();
  // Find in the page on show (as CWebBrowser2::Find and its kin say).
  void Find(const std::string& text) { m_Browser.Find(text); }
  void FindNext() { m_Browser.FindNext(); }
  void FindPrevious() { m_Browser.FindPrevious(); }
  void FindFinish() { m_Browser.FindFinish(); }

  // What the window shows of the page. The caption: the page's title (else its address) with the
  // program's name, while the window is there.
  sigc::signal<void(const std::string&)>& signal_caption_change() { return m_captionChange; }
  // The page's load begins, goes on (progress of progressMax), and ends.
  sigc::signal<void()>& signal_load_begin() { return m_Browser.signal_download_begin(); }
  sigc::signal<void(long, long)>& signal_load_progress() { return m_Browser.signal_progress_change(); }
  sigc::signal<void()>& signal_load_end() { return m_Browser.signal_download_complete(); }
  // The link under the pointer, "" once the pointer has left it.
  sigc::signal<void(const std::string&)>& signal_status_text() { return m_Browser.signal_status_text_change(); }
  // A file download of the page, to be shown from its question or progress to its end; nobody
  // keeping it cancels it.
  sigc::signal<void(const std::shared_ptr<CDownload>&)>& signal_download() { return m_download; }
  // The number of matches of the current Find.
  sigc::signal<void(unsigned)>& signal_find_count() { return m_Browser.signal_find_count(); }

  // This instance's page was opened by a page of the instance at the other end of link: the page
  // on show has that page as its window.opener while the link lasts.
  void LinkToOpener(std::shared_ptr<session::LaunchLink> link);

  CWebBrowser2& Browser() { return m_Browser; }
  CWebBrowser2& DownloadBrowser() { return *m_DownloadBrowser; }
  // The control that caught the page's last pop-up while it is kept (as the hidden control, or by
  // the pop-up's link); else null.
  CWebBrowser2* LastPopupControl();
  // The question asked when the window starts new instances faster than its limit allows; null
  // until first asked.
  Gtk::MessageDialog* LaunchPrompt() { return m_launchPrompt.get(); }
  // What the window says above the page when it does not do what the page asked.
  CNoticeBar& Notice() { return m_notice; }

 private:
  void on_open_dialog_response(int response);
  void on_open_dialog_idle();
  void Navigate(const std::string& url);
  void ReportFailure(const std::string& description);
  void on_failure_idle(const std::string& description);

  void OnBeforeNavigate2Explorer1(CWebBrowser2::NavigationRequest& request);
  void OnBeforeNavigateNewWindow(CWebBrowser2::NavigationRequest& request);
  void OnTitleChangeBrowser(const std::string& text);
  void OnNewWindow2(CWebBrowser2::NewWindowRequest& request);
  void on_browser_page_load(CWebBrowser2::PageLoad load, const std::string& url);
  void OnLinkMiddleClick(const std::string& url);
  void on_print_idle();
  // Starts a new instance on url as the "New Window" box does, in the show state the user chose.
  void LaunchAsNewWindow(const std::string& url, bool pageStarted);
  // Every launch comes here: a page may hand over only what it could open itself
  // (launch::HandOverOf), and the window's launches are limited (launch::LaunchGate); past the
  // limit the user is asked.
  void RequestLaunch(const std::string& url, int showCommand, bool pageStarted, bool popup = false);
  // Starts the new instance; a pop-up's keeps the hidden control, whose window the page holds.
  // chainNumber: the new instance's number in its chain of page launches (launch::ChildGeneration).
  void Launch(const std::string& url, int showCommand, int chainNumber, bool popup);
  // A hidden control for the next window a page opens.
  std::unique_ptr<CWebBrowser2> NewHiddenControl();
  void on_opener_link_message(const std::string& data, const std::string& origin, const std::string& targetOrigin);
  void on_browser_opener_post(const std::string& data, const std::string& origin, const std::string& targetOrigin);
  void on_browser_close_request();
  void on_opener_link_ended();
  void AskBeforeMoreLaunches(launch::Origin origin);
  void on_launch_prompt_response(int response);
  void StopRefusedPage();
  bool on_page_button_press(GdkEventButton* event);
  bool on_page_key_press(GdkEventKey* event);
  void on_browser_file_download(const std::shared_ptr<CDownload>& download);
  void on_browser_navigation_to_download(const std::string& url);

  IBrowserFrame& m_frame;
  BrowserServices m_services;
  session::CookieSync* m_session;
  // Where no launcher is handed over, the view starts this program with a chain number of 0.
  Launcher m_ownLauncher;
  const Launcher& m_launcher;
  CNoticeBar m_notice;
  CWebBrowser2 m_Browser;
  std::unique_ptr<CWebBrowser2> m_DownloadBrowser;
  PopupLinks m_popups;
  // Which hidden control the page's windows go to: counted up each time a page opens one.
  unsigned m_popupGeneration = 0;
  CWebBrowser2* m_lastPopup = nullptr;
  // The link to the page that opened this instance's page, while it lasts.
  std::shared_ptr<session::LaunchLink> m_openerLink;
  std::string m_strLastURL;
  // File > Open's chooser while it is up.
  std::unique_ptr<Gtk::FileChooserDialog> m_openDialog;
  std::unique_ptr<Gtk::FileChooserDialog> m_closedDialog;
  // The window is covered while the chooser or the launch question is up.
  std::unique_ptr<DialogCover> m_openCover;
  std::unique_ptr<DialogCover> m_launchPromptCover;
  launch::LaunchGate m_launches;
  // The launch that made the window ask, started if the user allows more.
  struct PendingLaunch {
    std::string url;
    int showCommand = 0;
    int generation = 0;
    bool popup = false;
  } m_pendingLaunch;
  std::unique_ptr<Gtk::MessageDialog> m_launchPrompt;
  // The page whose launches the gate counts (its address without the fragment).
  std::string m_launchPage;
  sigc::signal<void(const std::string&)> m_captionChange;
  sigc::signal<void(const std::shared_ptr<CDownload>&)> m_download;
};
