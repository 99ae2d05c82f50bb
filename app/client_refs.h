// References to one served object, kept per client: only the client that took a reference can
// give it back, and a client that leaves the bus gives back all of its own at once.
#pragma once

#include <map>
#include <string>

class ClientRefs {
 public:
  void Add(const std::string& client) { ++m_counts[client]; }
  // False when client holds none.
  bool Release(const std::string& client);
  // Drops everything client holds; how many that was.
  unsigned DropClient(const std::string& client);
  unsigned Held(const std::string& client) const;
  unsigned Total() const;

 private:
  std::map<std::string, unsigned> m_counts;
};
