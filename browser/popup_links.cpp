#include "popup_links.h"

#include <glibmm/main.h>

#include <utility>
#include <vector>

#include "launch_link.h"
#include "webbrowser2.h"

struct PopupLinks::Popup {
  std::unique_ptr<CWebBrowser2> control;
  std::shared_ptr<session::LaunchLink> link;
  // The mark of the page's handle, and the page's origin when it opened the pop-up.
  std::string mark;
  std::string origin;
};

PopupLinks::PopupLinks(CWebBrowser2& page) : m_page(page) {
  m_page.signal_opened_post().connect(sigc::mem_fun(*this, &PopupLinks::on_page_opened_post));
}

PopupLinks::~PopupLinks() = default;

PopupLinks::Popup* PopupLinks::Find(const CWebBrowser2* control) {
  for (Popup& popup : m_popups)
    if (popup.control.get() == control) return &popup;
  return nullptr;
}

void PopupLinks::Adopt(std::unique_ptr<CWebBrowser2> hidden, std::shared_ptr<session::LaunchLink> link,
                       const std::string& mark) {
  m_popups.push_back({std::move(hidden), std::move(link), "", m_page.PageOrigin()});
  Link(m_popups.back(), mark);
}

bool PopupLinks::Keeps(const CWebBrowser2* control) const {
  for (const Popup& popup : m_popups)
    if (popup.control.get() == control) return true;
  return false;
}

void PopupLinks::Link(Popup& popup, const std::string& mark) {
  CWebBrowser2* control = popup.control.get();
  popup.mark = mark;
  popup.link->SetOpener(true);
  popup.link->signal_message().connect(sigc::track_obj(
      [this, control](const std::string& data, const std::string& origin, const std::string& targetOrigin) {
        Popup* popup = Find(control);
        if (popup && m_page.PageOrigin() == popup->origin)
          m_page.DeliverToOpener(popup->mark, data, origin, targetOrigin);
      },
      *this));
  popup.link->signal_ended().connect(sigc::track_obj([this, control] { End(control); }, *this));
  // close() on the handle: the engine asks to close the hidden window; the pop-up's goes with it.
  control->signal_close_request().connect(sigc::track_obj(
      [this, control] {
        if (Popup* popup = Find(control)) popup->link->RequestClose();
        End(control);
      },
      *this));
}

void PopupLinks::on_page_opened_post(const std::string& mark, const std::string& data,
                                     const std::string& targetOrigin) {
  std::string origin = m_page.PageOrigin();
  for (Popup& popup : m_popups) {
    if (popup.mark != mark || popup.origin != origin) continue;
    popup.link->Post(data, origin, targetOrigin == "/" ? origin : targetOrigin);
    return;
  }
}

void PopupLinks::OnPageCommitted() {
  std::string origin = m_page.PageOrigin();
  std::vector<const CWebBrowser2*> ended;
  for (const Popup& popup : m_popups)
    if (!popup.mark.empty() && popup.origin != origin) ended.push_back(popup.control.get());
  for (const CWebBrowser2* control : ended) End(control);
}

// The hidden view goes from the main loop: this may run inside one of its own signals. Its page's
// handle then reads closed, and the link's channel ends.
void PopupLinks::End(const CWebBrowser2* control) {
  for (auto popup = m_popups.begin(); popup != m_popups.end(); ++popup) {
    if (popup->control.get() != control) continue;
    auto ending = std::make_shared<Popup>(std::move(*popup));
    m_popups.erase(popup);
    Glib::signal_idle().connect_once([ending] {});
    return;
  }
}
