// BroadcastChannel across the instances: every web control given it reports the messages its pages
// post, which go to every other instance, and delivers to its page the messages other instances'
// pages of the page's origin posted. The engine delivers within the process as it always does.
// The application owns it and hands it to the views.
#pragma once

#include <sigc++/trackable.h>

#include <set>
#include <string>

class CWebBrowser2;
namespace session {
class SessionPeers;
}

class PageChannels : public sigc::trackable {
 public:
  explicit PageChannels(session::SessionPeers& peers);
  PageChannels(const PageChannels&) = delete;
  PageChannels& operator=(const PageChannels&) = delete;

  // A control whose pages post and receive here; Detach before it goes.
  void Attach(CWebBrowser2& control) { m_controls.insert(&control); }
  void Detach(CWebBrowser2& control) { m_controls.erase(&control); }

  // A message a page of origin posted (the channel's name and data as the pages' script carries them).
  void OnPagePost(const std::string& origin, const std::string& message);

 private:
  void on_peers_broadcast(const std::string& origin, const std::string& message);

  session::SessionPeers& m_peers;
  std::set<CWebBrowser2*> m_controls;
};
