/*
 * Keeps one phase that tells which navigations are the control's own and so skip the policy.
 * ShowOwnPage or Refresh sets it, Bypasses answers the engine from it and moves it on, and a
 * commit or the end of the load closes it.
 */
#include "own_load.h"

void OwnLoad::ShowOwnPage(const std::string& uri) {
  m_phase = Phase::OwnPage;
  m_address = uri;
}

std::string OwnLoad::Refresh() {
  if (m_phase == Phase::OwnPage || m_phase == Phase::OwnPageShown) {
    m_phase = Phase::Retry;
    return m_address;
  }
  m_phase = Phase::Reload;
  m_address.clear();
  return "";
}

void OwnLoad::TryAgain(const std::string& uri) {
  if (m_phase == Phase::OwnPageShown && uri == m_address) m_phase = Phase::Retry;
}

bool OwnLoad::Bypasses(const std::string& uri, bool isReload) {
  if (m_phase == Phase::Reload) return isReload;
  // Outside a reload the address must match exactly; the match uses the phase up, so asking again
  // about the same address gives false.
  if ((m_phase != Phase::OwnPage && m_phase != Phase::Retry) || uri != m_address) return false;
  if (m_phase == Phase::OwnPage) {
    m_phase = Phase::OwnPageShown;
  } else {
    m_phase = Phase::None;
    m_address.clear();
  }
  return true;
}

void OwnLoad::PolicyAccepted() {
  // A real page takes the place of ours; a load of ours still on its way stays ours.
  if (m_phase == Phase::OwnPage) m_phase = Phase::Retry;
  if (m_phase == Phase::OwnPageShown) {
    m_phase = Phase::None;
    m_address.clear();
  }
}

void OwnLoad::Committed(const std::string& uri) {
  m_committed = uri;
  if (m_phase == Phase::OwnPage) m_phase = Phase::OwnPageShown;
  if (m_phase == Phase::Retry) {
    m_phase = Phase::None;
    m_address.clear();
  }
}

void OwnLoad::Finished() {
  // Only a reload ends here; OwnPageShown has to outlast its load so that Refresh still knows the
  // address.
  if (m_phase == Phase::Reload) m_phase = Phase::None;
}

std::string OwnLoad::PageAddress() const {
  bool standsIn = m_phase == Phase::OwnPage || m_phase == Phase::OwnPageShown;
  std::string uri = standsIn ? m_address : m_committed;
  return uri.empty() ? "about:blank" : uri;
}
