// The web browser control: one engine view, driven by typed operations, reporting its events as
// typed signals. Nothing of the engine's C interface shows past this class. Its jobs each have a
// file: webbrowser2.cpp (the view's signals), webbrowser2_navigation.cpp (the navigation policy),
// webbrowser2_storage.cpp and webbrowser2_messages.cpp (the pages' storage and messages between
// instances), webbrowser2_downloads.cpp, webbrowser2_find_zoom_print.cpp.
#pragma once

#include <glibmm/refptr.h>
#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "browser_services.h"
#include "download.h"
#include "own_load.h"
#include "page_load_tracker.h"
#include "web_engine.h"

namespace Gio {
class AsyncResult;
class Cancellable;
}  // namespace Gio
namespace Gtk {
class Container;
class Widget;
class Window;
}  // namespace Gtk

class CWebBrowser2 : public sigc::trackable {
 public:
  // Whose navigation a request is: the page's own (the user's, or one the page starts that the
  // control has found to be the page's), or not known yet (one a page starts: the page's or a
  // frame's).
  enum class NavigationFrame { Page, PageOrFrame };
  // A navigation the control is about to start. A handler sets cancel to leave the control where
  // it was. Cancelling a PageOrFrame request holds back only the page's own navigation: a frame's
  // goes ahead in place, and the page's is raised again, as Page, before any of it is requested.
  struct NavigationRequest {
    std::string url;
    std::string targetFrameName;
    bool cancel = false;
    NavigationFrame frame = NavigationFrame::Page;
    // Whether a page chose the address (a link, a script, a redirect), not the control's own
    // operations (Navigate, GoBack, GoForward).
    bool pageStarted = false;
  };
  // What happens to the page's own load (never a frame's): it starts, is redirected, commits (the
  // new page is on screen), or ends. The address is the page's at that moment; for Ended, the
  // address of the page still on screen when the load never committed, else "".
  using PageLoad = PageLoadEvent;
  // A page asks for a new window. A handler names the control that receives it, or cancels.
  struct NewWindowRequest {
    CWebBrowser2* receiver = nullptr;
    bool cancel = false;
  };

  // services: where the pages' localStorage is kept in step with the other instances and where
  // their BroadcastChannels reach them (null members leave these to the engine).
  explicit CWebBrowser2(const BrowserServices& services = {});
  ~CWebBrowser2();
  CWebBrowser2(const CWebBrowser2&) = delete;
  CWebBrowser2& operator=(const CWebBrowser2&) = delete;

  // Creates the control, shown in parent. A hidden control (parent null) makes its engine view
  // only when it is first used or receives a new window, so that it costs nothing until a page
  // opens one. False when the engine view could not be made.
  bool Create(Gtk::Container* parent);
  // Whether the control exists (created and not destroyed).
  bool GetSafeHwnd() const { return m_created; }
  // Removes the control; whatever it was loading is dropped. Safe to call twice.
  void DestroyWindow();

  void GoBack();
  void GoForward();
  // The error says what the user is to be told when the control cannot navigate at all.
  std::optional<platform::Error> GoHome();
  // Opens what the user gave: a file named relative to the current folder, else an address
  // (completed as platform::CompleteAddress says), else words, which go to the search page. One
  // word is asked of the resolver first, without waiting for it: the host it names when it
  // resolves, the words of a search when it does not. What is refused gets a page of ours saying
  // why (platform::RefusalOf).
  std::optional<platform::Error> Navigate(const std::string& url);
  // Where words go: "%s" stands for them (platform::SearchAddressFor). Asked only when words are
  // searched, so that every other navigation, the first page's at start-up among them, reads no
  // setting for it; the default search page while none is set.
  void SetSearchAddressSource(std::function<std::string()> source) { m_searchAddress = std::move(source); }
  void Refresh();
  void Stop();
  // While held, the navigations the control accepts wait before their request leaves, until
  // ReleaseRequests: the cookies the first one must carry may still be on their way into the engine.
  void HoldRequests();
  void ReleaseRequests();
  void SetRegisterAsBrowser(bool registerAsBrowser) { m_registerAsBrowser = registerAsBrowser; }

  // The page's zoom, 1.0 for its own size; it stays across the pages the control shows.
  double GetZoomLevel() const;
  void SetZoomLevel(double level);
  // Find in page: Find highlights the matches of text (any case, wrapping round) and reports their
  // count; FindNext and FindPrevious move the selection through them; FindFinish clears the
  // highlight. An empty text clears it too.
  void Find(const std::string& text);
  void FindNext();
  void FindPrevious();
  void FindFinish();
  // Opens the print dialog for the page, owned by parent. The dialog runs a loop of its own until
  // the user answers, so call this from the main loop, never from inside another dispatch.
  void Print(Gtk::Window& parent);

  sigc::signal<void(NavigationRequest&)>& signal_before_navigate2() { return m_beforeNavigate2; }
  sigc::signal<void(NewWindowRequest&)>& signal_new_window2() { return m_newWindow2; }
  // The page's title, or its address while it has none (as the page commits, and when its title
  // is emptied).
  sigc::signal<void(const std::string&)>& signal_title_change() { return m_titleChange; }
  sigc::signal<void()>& signal_download_begin() { return m_downloadBegin; }
  sigc::signal<void()>& signal_download_complete() { return m_downloadComplete; }
  sigc::signal<void(long, long)>& signal_progress_change() { return m_progressChange; }
  // Only loads that passed the navigation policy; the control's own pages are not reported.
  sigc::signal<void(PageLoad, const std::string&)>& signal_page_load() { return m_pageLoad; }

  // The address of the link under the pointer, "" once the pointer has left it.
  sigc::signal<void(const std::string&)>& signal_status_text_change() { return m_statusTextChange; }
  // The user middle-clicked a link to url; the control does not follow it.
  sigc::signal<void(const std::string&)>& signal_link_middle_click() { return m_linkMiddleClick; }
  // The number of matches of the current Find, once the engine has counted them.
  sigc::signal<void(unsigned)>& signal_find_count() { return m_findCount; }
  // A file download of this control begins: a response it cannot show or one marked as an
  // attachment, a link saved from the context menu. Nobody keeping the download cancels it.
  sigc::signal<void(const std::shared_ptr<CDownload>&)>& signal_file_download() { return m_fileDownload; }
  // A navigation of the page (url) turned into a file download: the page on show stays, at
  // PageAddress().
  sigc::signal<void(const std::string&)>& signal_navigation_to_download() { return m_navigationToDownload; }

  // The address of the page on screen: the one a page of ours stands in for, else the last one
  // committed, else "about:blank".
  std::string PageAddress() const { return m_ownLoad.PageAddress(); }

  // The engine view as a widget, for tests that look into the page; null until it exists.
  Gtk::Widget* EngineWidget() const;

  // A write made in another instance, shown on the page when it is on write's origin; the page
  // sees a storage event as for another tab's write.
  void ApplyStorageWrite(const PageStorageWrite& write);
  // A BroadcastChannel message another instance's page of origin posted, delivered to the page when
  // it is on origin.
  void DeliverBroadcast(const std::string& origin, const std::string& message);

  // The origin of the page on show, as location.origin spells it; "" for one without (not http or
  // https).
  std::string PageOrigin() const;
  // A page whose opener is in another instance: while linked, each top document's window.opener
  // stands for it (signal_opener_post, DeliverFromOpener); unlinking tells the page on show that
  // its opener is gone.
  void SetOpener(bool linked);
  // The opener's message (data as the pages' script carries it, the opener page's origin), for the
  // page on show when its origin is targetOrigin or that is "*".
  void DeliverFromOpener(const std::string& data, const std::string& origin, const std::string& targetOrigin);
  // A message from a pop-up in another instance to the page on show, which opened it: mark names
  // the handle window.open gave the page (signal_opened_post), which the message comes from.
  void DeliverToOpener(const std::string& mark, const std::string& data, const std::string& origin,
                       const std::string& targetOrigin);
  // The mark the page that opened this control's window gave its handle; "" when it gave none.
  void ReadOpenedMark(std::function<void(const std::string&)> done);
  // The page posted to its opener: data, its origin (stamped by the program's world), targetOrigin.
  sigc::signal<void(const std::string&, const std::string&, const std::string&)>& signal_opener_post() {
    return m_openerPost;
  }
  // The page posted to a window it opened, by its mark: mark, data, targetOrigin ("/" for its own).
  sigc::signal<void(const std::string&, const std::string&, const std::string&)>& signal_opened_post() {
    return m_openedPost;
  }
  // The page asked to close its window (a linked pop-up's window.close(), a page's close() on the
  // handle of this control's window).
  sigc::signal<void()>& signal_close_request() { return m_closeRequest; }
  // The page being loaded has a Cross-Origin-Opener-Policy that puts it apart from its opener.
  sigc::signal<void()>& signal_opener_severed() { return m_openerSevered; }

 private:
  // The engine view with its signal handlers; defined with the engine's types in the .cpp.
  struct Engine;

  Engine* EnsureEngine(const Engine* related);
  void ShowOwnPage(const std::string& html, const std::string& uri);
  void OnWebProcessEnded(bool outOfMemory);
  // Raises the page's navigation to uri that the extension held back; nothing for "".
  void RaiseHeldNavigation(const std::string& uri);
  void Report(const std::optional<PageLoadReport>& report);
  void OpenTypedAddress(const std::string& typed);
  void OpenGivenAddress(const std::string& address, const std::string& given);
  void SearchFor(const std::string& words);
  void LookUpHost(const std::string& word);
  void on_host_looked_up(const Glib::RefPtr<Gio::AsyncResult>& result, const std::string& word,
                         const Glib::RefPtr<Gio::Cancellable>& lookup);
  void CancelHostLookup();
  void LoadOwnNavigation(const std::string& address);
  // Puts origin's latest localStorage contents in the way of the next document of uri.
  void SeedStorage(const std::string& uri);
  // The page committed uri: the control follows the engine's copy of its origin from now on.
  void FollowStorage(const std::string& uri);
  // Remembers whether the user asked for uri (a click, a typed address, the context menu), which
  // decides whether a download from it is saved at once or asks first.
  void NoteRequest(const std::string& uri, bool byUser);
  bool TakeUserRequest(const std::string& uri);

  std::unique_ptr<Engine> m_engine;
  // The engine context and settings of the application; null makes no engine view.
  WebEngine* m_webEngine;
  // Where the pages' writes go and each document's starting contents come from, and where their
  // BroadcastChannel messages go to and come from.
  PageStorage* m_pageStorage;
  PageChannels* m_pageChannels;
  DatabaseLeases* m_databaseLeases;
  Gtk::Container* m_parent = nullptr;
  bool m_created = false;
  bool m_registerAsBrowser = false;
  OwnLoad m_ownLoad;
  PageLoadTracker m_load;
  // The web process extension tells this control's page navigations from its frames'.
  bool m_framesKnown = false;
  bool m_requestsHeld = false;
  sigc::signal<void(NavigationRequest&)> m_beforeNavigate2;
  sigc::signal<void(NewWindowRequest&)> m_newWindow2;
  sigc::signal<void(const std::string&)> m_titleChange;
  sigc::signal<void()> m_downloadBegin;
  sigc::signal<void()> m_downloadComplete;
  sigc::signal<void(long, long)> m_progressChange;
  sigc::signal<void(PageLoad, const std::string&)> m_pageLoad;
  sigc::signal<void(const std::string&)> m_statusTextChange;
  sigc::signal<void(const std::string&)> m_linkMiddleClick;
  sigc::signal<void(unsigned)> m_findCount;
  sigc::signal<void(const std::shared_ptr<CDownload>&)> m_fileDownload;
  sigc::signal<void(const std::string&)> m_navigationToDownload;
  sigc::signal<void(const std::string&, const std::string&, const std::string&)> m_openerPost;
  sigc::signal<void(const std::string&, const std::string&, const std::string&)> m_openedPost;
  sigc::signal<void()> m_closeRequest;
  sigc::signal<void()> m_openerSevered;
  std::set<std::string> m_userRequests;
  std::function<std::string()> m_searchAddress;
  // The resolver's answer still to come for a word the user gave; null when none is awaited.
  Glib::RefPtr<Gio::Cancellable> m_hostLookup;
};
