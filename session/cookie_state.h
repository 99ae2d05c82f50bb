// The cookies an instance knows, each with the order of its last change, so that every running
// instance of the user ends with the same cookies whatever order their changes cross in.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace session {

// A cookie is one per name, domain and path: a new value under the same three replaces it.
struct CookieKey {
  std::string name, domain, path;
  auto operator<=>(const CookieKey&) const = default;
};

struct CookieValue {
  std::string value;
  int64_t expires = -1;  // seconds since the epoch; -1 for a cookie of the session
  bool secure = false;
  bool httpOnly = false;
  int sameSite = 0;  // the engine's policy value
  bool operator==(const CookieValue&) const = default;
};

// The order of a change: a counter per cookie, then the instance that made it, so that two
// changes made at the same moment in two instances are ordered the same way everywhere.
struct ChangeClock {
  uint64_t counter = 0;
  std::string instance;
  auto operator<=>(const ChangeClock&) const = default;
};

// One cookie as it is exchanged: its value, or none when it was deleted, and the change's order.
struct CookieEntry {
  CookieKey key;
  std::optional<CookieValue> value;
  ChangeClock clock;
  bool operator==(const CookieEntry&) const = default;
};

using CookieJar = std::map<CookieKey, CookieValue>;

class CookieTable {
 public:
  explicit CookieTable(std::string instance) : m_instance(std::move(instance)) {}

  // Takes the engine's cookies as they are now. The first look only records them (they came
  // from the shared file, nobody changed them); later ones return every cookie set, changed or
  // gone since, each with a new clock of this instance, to be sent to the others.
  std::vector<CookieEntry> Observe(const CookieJar& now);
  // Takes another instance's change: true when it is newer than what is known here (or the
  // cookie is unknown here), so that the engine must apply it.
  bool Merge(const CookieEntry& entry);
  // Every cookie known, deleted ones included: what a new instance starts from.
  std::vector<CookieEntry> All() const;
  const std::string& Instance() const { return m_instance; }

 private:
  std::string m_instance;
  bool m_observed = false;
  std::map<CookieKey, CookieEntry> m_entries;
};

}  // namespace session
