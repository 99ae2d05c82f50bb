/*
 * Holds an flock lock for each leased origin, with the open descriptors kept in m_held. TryTake
 * opens and locks the file, then records its descriptor; closing that, in Release or the
 * destructor, gives the lock up.
 */
#include "origin_lease.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "instance_folder.h"

namespace session {

std::string LeaseFile(const std::string& folder, const std::string& origin) {
  g_autofree gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, origin.c_str(), origin.size());
  return folder + "/" + digest + ".lock";
}

OriginLeases::OriginLeases(std::string folder) : m_folder(std::move(folder)) {}

OriginLeases::~OriginLeases() {
  for (auto& [origin, descriptor] : m_held) close(descriptor);
}

bool OriginLeases::TryTake(const std::string& origin) {
  // Opening the file again would make a separate lock owner, which this process's own lock would
  // turn away.
  if (Holds(origin)) return true;
  if (!MakePrivateFolder(m_folder)) return false;
  // Close-on-exec: the engine's processes and the instances this one starts must not keep it.
  int descriptor = open(LeaseFile(m_folder, origin).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return false;
  int locked;
  do {
    locked = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(descriptor);
    return false;
  }
  m_held[origin] = descriptor;
  return true;
}

void OriginLeases::Release(const std::string& origin) {
  auto held = m_held.find(origin);
  if (held == m_held.end()) return;
  // The file itself stays: were it unlinked, a process with the old file open and one making a new
  // file could both hold a lock.
  close(held->second);
  m_held.erase(held);
}

}  // namespace session
