/*
 * Relays messages between the pages of this instance and its session peers: a page's post goes out
 * through m_peers, and a peer's broadcast goes to each attached control.
 */
#include "page_channels.h"

#include "session_peers.h"
#include "webbrowser2.h"

PageChannels::PageChannels(session::SessionPeers& peers) : m_peers(peers) {
  m_peers.signal_broadcast().connect(sigc::mem_fun(*this, &PageChannels::on_peers_broadcast));
}

void PageChannels::OnPagePost(const std::string& origin, const std::string& message) {
  m_peers.EmitBroadcast(origin, message);
}

void PageChannels::on_peers_broadcast(const std::string& origin, const std::string& message) {
  for (CWebBrowser2* control : m_controls) control->DeliverBroadcast(origin, message);
}
