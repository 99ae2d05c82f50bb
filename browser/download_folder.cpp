#include "download_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "download_name.h"

namespace {

// The engine writes a download to its destination with this suffix and renames it on success.
constexpr const char* kEngineSuffix = ".wkdownload";

// Past this many numbered names something is wrong with the folder; the user is told.
constexpr int kMaxNumber = 9999;

std::string Join(const std::string& folder, const std::string& name) {
  g_autofree gchar* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
  return path;
}

bool Exists(const std::string& path) {
  GStatBuf info;
  return g_lstat(path.c_str(), &info) == 0;
}

// rename(2) that fails with EEXIST instead of replacing; where the file system cannot do that in
// one call, a hard link (which never replaces either) and the removal of the old name.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  unlink(from.c_str());
  return 0;
}

}  // namespace

platform::Result<std::string> DownloadFolder() {
  const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string folder = desktop && *desktop ? desktop : Join(g_get_home_dir(), "Downloads");
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
    return platform::Error{"cannot create the folder " + folder + ": " + std::strerror(errno)};
  return folder;
}

std::string NewPartialPath(const std::string& folder) {
  for (;;) {
    g_autofree gchar* id = g_uuid_string_random();
    std::string path = Join(folder, std::string(".quorvane-") + id + ".part");
    if (!Exists(path) && !Exists(path + kEngineSuffix)) return path;
  }
}

platform::Result<std::string> MoveIntoPlace(const std::string& partial, const std::string& folder,
                                            const std::string& name) {
  for (int number = 0; number <= kMaxNumber; ++number) {
    std::string target = Join(folder, NumberedName(name, number));
    if (RenameNoReplace(partial, target) == 0) return target;
    if (errno != EEXIST) return platform::Error{std::strerror(errno)};
  }
  return platform::Error{"every name for it is taken"};
}

std::string BaseName(const std::string& path) {
  g_autofree gchar* name = g_path_get_basename(path.c_str());
  return name;
}

void RemovePartial(const std::string& partial) {
  if (partial.empty()) return;
  g_unlink(partial.c_str());
  g_unlink((partial + kEngineSuffix).c_str());
}
