/*
 * Replaces a file's contents through a temporary and a rename, clears away temporaries left
 * behind, and reads regular files. ReplaceFileContents and RemoveLeftoverTemporaries both resolve
 * symbolic links first, so they work in the folder of the real target. They also share a name
 * pattern, the target's name, a dot and six random characters, and a change to it must be made for
 * both.
 */
#include "file_replace.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// As many links as the kernel follows before it calls it a loop.
constexpr int kMaxLinks = 40;
// The length of the random part of a temporary name, as g_mkstemp makes it.
constexpr size_t kRandomPart = 6;

std::string Folder(const std::string& path) {
  g_autofree gchar* folder = g_path_get_dirname(path.c_str());
  return folder;
}

std::string BaseName(const std::string& path) {
  g_autofree gchar* name = g_path_get_basename(path.c_str());
  return name;
}

std::string SystemError(const std::string& what, int code) { return what + ": " + std::strerror(code); }

// write may accept only part of the data, so the loop goes on from done: if 4 of 10 bytes were
// taken, the next call offers 6.
bool WriteAll(int fd, const std::string& contents) {
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t written = write(fd, contents.data() + done, contents.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// For the base "conf", "conf.a1B2c3" matches with 4 + 1 + 6 = 11 characters, while "conf.old"
// fails on its length.
bool IsTemporaryOf(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + 1 + kRandomPart || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '.')
    return false;
  for (size_t i = base.size() + 1; i < name.size(); ++i)
    if (!g_ascii_isalnum(name[i])) return false;
  return true;
}

}  // namespace

bool ResolveLinks(const std::string& path, std::string* resolved, std::string* error) {
  std::string current = path;
  // The "<=" leaves one more lstat after the 40th link, to see what it led to; a chain of 41 links
  // fails.
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat status {};
    // A path that lstat cannot find also counts as resolved, so a new file can be created, even
    // through a link whose target does not exist yet.
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      *resolved = current;
      return true;
    }
    g_autoptr(GError) linkError = nullptr;
    g_autofree gchar* target = g_file_read_link(current.c_str(), &linkError);
    if (!target) {
      *error = current + ": " + linkError->message;
      return false;
    }
    // A relative target counts from the link's own folder, not the working directory: /a/b
    // pointing to ../c becomes /a/../c.
    current = g_path_is_absolute(target) ? std::string(target) : Folder(current) + "/" + target;
  }
  *error = path + ": too many levels of symbolic links";
  return false;
}

bool ReplaceFileContents(const std::string& path, const std::string& contents, int mode, std::string* error) {
  std::string target;
  if (!ResolveLinks(path, &target, error)) return false;
  struct stat existing {};
  bool exists = stat(target.c_str(), &existing) == 0;
  // Without this test the rename would put a regular file in place of a device or a pipe.
  if (exists && !S_ISREG(existing.st_mode)) {
    *error = target + ": not a regular file";
    return false;
  }
  // The temporary stands beside the target because rename cannot move a file to another file
  // system.
  std::string temporary = target + ".XXXXXX";
  // Fills in the X's in place. The mode, less the umask, lasts only for a new file; fchmod below
  // gives a replacement the existing file's permission bits.
  int fd = g_mkstemp_full(temporary.data(), O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = SystemError(target, errno);
    return false;
  }
  // The data reaches the disk before the rename replaces a file, so that a crash leaves the old
  // contents or the new, never an empty file. A new file replaces nothing and is not waited for
  // (the first start in a new home writes one).
  bool written =
      (!exists || fchmod(fd, existing.st_mode & 07777) == 0) && WriteAll(fd, contents) && (!exists || fsync(fd) == 0);
  // Kept now because close may change errno. On the next line close comes first, so the descriptor
  // is closed even after a failed write.
  int code = errno;
  written = close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), target.c_str()) == 0) return true;
  code = written ? errno : code;
  g_unlink(temporary.c_str());
  *error = SystemError(target, code);
  return false;
}

// Must not run during a replacement of the same file, whose temporary would match as well.
void RemoveLeftoverTemporaries(const std::string& path) {
  std::string target, error;
  if (!ResolveLinks(path, &target, &error)) return;
  std::string folder = Folder(target), base = BaseName(target);
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return;
  while (const char* name = g_dir_read_name(dir)) {
    if (!IsTemporaryOf(name, base)) continue;
    std::string leftover = folder + "/" + name;
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link with a matching name is left alone.
    if (lstat(leftover.c_str(), &status) == 0 && S_ISREG(status.st_mode)) g_unlink(leftover.c_str());
  }
  g_dir_close(dir);
}

// A file that does not exist counts as success: the result is true with empty contents, and only
// missing tells it from an empty file.
bool ReadRegularFile(const std::string& path, std::string* contents, bool* missing, std::string* error) {
  contents->clear();
  *missing = false;
  // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO. The type is then
  // checked on the open descriptor, so the file checked is the file read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *missing = errno == ENOENT;
    if (!*missing) *error = SystemError(path, errno);
    return *missing;
  }
  struct stat status {};
  bool ok = fstat(fd, &status) == 0;
  if (ok && !S_ISREG(status.st_mode)) {
    *error = path + ": not a regular file";
    close(fd);
    return false;
  }
  char buffer[16384];
  for (ssize_t got = 0; ok;) {
    got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    contents->append(buffer, static_cast<size_t>(got));
  }
  if (!ok) *error = SystemError(path, errno);
  close(fd);
  return ok;
}

}  // namespace platform
