// The pop-ups that the page on show opened with window.open, each shown by another instance and
// linked to this page over its launch channel. Each keeps the hidden engine view whose handle the
// page holds (what window.open returned), so that postMessage on the handle reaches the pop-up's
// page, the pop-up's messages come to the page from the handle, close() on it closes the pop-up,
// and its closed turns true once the pop-up's window is gone. A link ends when either window
// closes or the page leaves the origin it had when it opened the pop-up.
#pragma once

#include <sigc++/trackable.h>

#include <list>
#include <memory>
#include <string>

class CWebBrowser2;
namespace session {
class LaunchLink;
}

class PopupLinks : public sigc::trackable {
 public:
  // page: the control whose page opens the pop-ups.
  explicit PopupLinks(CWebBrowser2& page);
  ~PopupLinks();
  PopupLinks(const PopupLinks&) = delete;
  PopupLinks& operator=(const PopupLinks&) = delete;

  // A pop-up was launched and the page holds a handle of it: hidden is the control whose window the
  // page opened (which the handle stands for), mark the page's mark on the handle, link the channel
  // to the instance that shows it.
  void Adopt(std::unique_ptr<CWebBrowser2> hidden, std::shared_ptr<session::LaunchLink> link, const std::string& mark);
  // Whether control is the hidden control of a linked pop-up.
  bool Keeps(const CWebBrowser2* control) const;
  // The page on show has committed: the links of another origin's page end.
  void OnPageCommitted();

 private:
  struct Popup;
  Popup* Find(const CWebBrowser2* control);
  void on_page_opened_post(const std::string& mark, const std::string& data, const std::string& targetOrigin);
  void Link(Popup& popup, const std::string& mark);
  void End(const CWebBrowser2* control);

  CWebBrowser2& m_page;
  std::list<Popup> m_popups;
};
