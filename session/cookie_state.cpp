/*
 * Keeps cookies with change clocks, the higher clock winning. Observe gives new clocks to
 * differences between the engine's jar and the table; Merge stores a peer's newer entry, so a
 * later Observe that finds the same value reports nothing.
 */
#include "cookie_state.h"

#include <utility>

namespace session {
std::vector<CookieEntry> CookieTable::Observe(const CookieJar& now) {
  std::vector<CookieEntry> changes;
  bool first = !std::exchange(m_observed, true);
  for (const auto& [key, value] : now) {
    auto known = m_entries.find(key);
    if (known != m_entries.end() && known->second.value == value) continue;
    if (first && known == m_entries.end()) {
      m_entries[key] = CookieEntry{key, value, {}};
      continue;
    }
    uint64_t counter = known == m_entries.end() ? 0 : known->second.clock.counter;
    CookieEntry entry{key, value, {counter + 1, m_instance}};
    m_entries[key] = entry;
    changes.push_back(entry);
  }
  // An entry merged before the first look and absent from the jar is not yet taken for deleted.
  if (first) return changes;
  for (auto& [key, entry] : m_entries) {
    if (!entry.value || now.count(key)) continue;
    // The entry stays without a value: deleted at counter 4, it still outranks a late change at 3.
    entry.value.reset();
    entry.clock = {entry.clock.counter + 1, m_instance};
    changes.push_back(entry);
  }
  return changes;
}

bool CookieTable::Merge(const CookieEntry& entry) {
  auto known = m_entries.find(entry.key);
  if (known != m_entries.end() && !(known->second.clock < entry.clock)) return false;
  m_entries[entry.key] = entry;
  return true;
}

std::vector<CookieEntry> CookieTable::All() const {
  std::vector<CookieEntry> all;
  for (const auto& [key, entry] : m_entries) all.push_back(entry);
  return all;
}

}  // namespace session
