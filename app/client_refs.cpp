/*
 * Keeps a count per client in a map and erases an entry once its count reaches 0, so a missing
 * entry means no references. Lookups use find, which adds no entry for an unknown client.
 */
#include "client_refs.h"

bool ClientRefs::Release(const std::string& client) {
  auto it = m_counts.find(client);
  if (it == m_counts.end()) return false;
  if (--it->second == 0) m_counts.erase(it);
  return true;
}

unsigned ClientRefs::DropClient(const std::string& client) {
  auto it = m_counts.find(client);
  if (it == m_counts.end()) return 0;
  unsigned count = it->second;
  m_counts.erase(it);
  return count;
}

unsigned ClientRefs::Held(const std::string& client) const {
  auto it = m_counts.find(client);
  return it == m_counts.end() ? 0 : it->second;
}

unsigned ClientRefs::Total() const {
  unsigned total = 0;
  for (const auto& [client, count] : m_counts) total += count;
  return total;
}
