/*
 * Makes folders that only the current user can enter, and clears away those of ended processes.
 * MakeInstanceFolder secures the meeting folder with MakePrivateFolder, passes the folders of dead
 * pids to RemoveFolderTree, then empties and makes this process's own. Failed removals are not
 * reported.
 */
#include "instance_folder.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace session {

std::string MeetingFolder() { return std::string(g_get_user_runtime_dir()) + "/quorvane"; }

bool MakePrivateFolder(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return false;
  GStatBuf info;
  // lstat looks at the folder itself, so a link to a directory is refused here although
  // g_mkdir_with_parents accepts it.
  if (g_lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return false;
  return (info.st_mode & 0777) == 0700 || g_chmod(folder.c_str(), 0700) == 0;
}

void RemoveFolderTree(const std::string& folder) {
  GStatBuf info;
  if (g_lstat(folder.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
      while (const gchar* name = g_dir_read_name(dir)) RemoveFolderTree(folder + "/" + name);
      g_dir_close(dir);
    }
    g_rmdir(folder.c_str());
  } else {
    g_unlink(folder.c_str());
  }
}

std::string MakeInstanceFolder(const std::string& meeting, const std::string& name) {
  if (!MakePrivateFolder(meeting)) return "";
  const std::string prefix = name + "-";
  if (GDir* dir = g_dir_open(meeting.c_str(), 0, nullptr)) {
    while (const gchar* entry = g_dir_read_name(dir)) {
      if (!g_str_has_prefix(entry, prefix.c_str())) continue;
      const char* digits = entry + prefix.size();
      char* end = nullptr;
      long long pid = g_ascii_strtoll(digits, &end, 10);
      // With the name web, web-412 gives pid 412, while web- and web-41x are skipped.
      if (!*digits || *end || pid <= 0) continue;
      // Signal 0 only probes. A process that exists but may not be signalled gives EPERM and keeps
      // its folder.
      if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) RemoveFolderTree(meeting + "/" + entry);
    }
    g_dir_close(dir);
  }
  // A folder under this process's name was left by an ended process that had the same id.
  std::string folder = meeting + "/" + prefix + std::to_string(getpid());
  RemoveFolderTree(folder);
  return MakePrivateFolder(folder) ? folder : "";
}

}  // namespace session
