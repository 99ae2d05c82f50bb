// Writing a file that other programs and other instances read: replaced whole and atomically, at
// the file a symbolic link points to (so a profile kept in a dotfiles repository stays a link),
// and never a FIFO or a device opened by mistake.
#pragma once

#include <string>

namespace platform {

// The file that path names once every symbolic link on the way is followed, also when the last
// link points to a file that does not exist yet; path itself when it is no link. Fails (error
// filled) on a loop of links or a link that cannot be read.
bool ResolveLinks(const std::string& path, std::string* resolved, std::string* error);

// Replaces the contents of the file path names (through its links) with contents: written to a
// temporary file "<target>.XXXXXX" beside the target, flushed to disk and renamed over it, so a
// reader sees the old or the new file, never a part. A new file gets mode; an existing one keeps
// its own. Fails (error filled, nothing changed) when the target exists and is not a regular file.
bool ReplaceFileContents(const std::string& path, const std::string& contents, int mode, std::string* error);

// Removes the temporary files that a ReplaceFileContents of path killed half-way left beside its
// target. Only safe while nobody else can be replacing that file (under the lock its writers take).
void RemoveLeftoverTemporaries(const std::string& path);

// Reads a file that must be a regular file; opened without blocking, so a FIFO in its place is
// refused instead of waiting for a writer for ever. A missing file reads as missing (true,
// *missing set, contents empty). Fails (error filled) on anything else that cannot be read.
bool ReadRegularFile(const std::string& path, std::string* contents, bool* missing, std::string* error);

}  // namespace platform
