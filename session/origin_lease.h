// Leases that let one instance at a time use an origin's engine databases. The engine of each
// instance runs its own database server on the files every instance shares in the data folder,
// and two servers on one database neither wait for each other nor tell each other's pages of a
// version change: writes fail, and a page may go on writing into a store that another instance
// has deleted and made again. A lease is a lock file per origin in the leases folder, locked
// with flock on a descriptor of this process's own: the kernel gives it back when the process
// ends, however it ends.
#pragma once

#include <map>
#include <string>

namespace session {

// The lock file of origin in folder: named by the SHA-256 of the origin, so that any origin
// makes a file name, and the same one for every instance.
std::string LeaseFile(const std::string& folder, const std::string& origin);

class OriginLeases {
 public:
  // folder is made (private) when the first lease is taken.
  explicit OriginLeases(std::string folder);
  ~OriginLeases();
  OriginLeases(const OriginLeases&) = delete;
  OriginLeases& operator=(const OriginLeases&) = delete;

  // Takes origin's lease without waiting: true when this instance holds it (already, or now),
  // false while another holds it or when the lock file cannot be opened.
  bool TryTake(const std::string& origin);
  void Release(const std::string& origin);
  bool Holds(const std::string& origin) const { return m_held.count(origin) != 0; }

 private:
  std::string m_folder;
  std::map<std::string, int> m_held;  // origin -> the locked descriptor
};

}  // namespace session
