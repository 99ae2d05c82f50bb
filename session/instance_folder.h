// Folders of the user's runtime folder that only the user can enter: where the instances meet,
// and a folder of each instance's own for what the engine keeps per process but the session
// keeps for every instance elsewhere.
#pragma once

#include <string>

namespace session {

// Where the instances of this user meet: a folder of the user's runtime folder.
std::string MeetingFolder();

// Makes folder (and its parents) and makes it the user's alone; false when it is someone
// else's or a link.
bool MakePrivateFolder(const std::string& folder);

// A folder of this process alone, named name-<pid> in meeting (made private), made empty; the
// folders that ended instances left there under the same name are removed first. "" when it
// cannot be made.
std::string MakeInstanceFolder(const std::string& meeting, const std::string& name);

// Removes a folder and everything in it, without following links.
void RemoveFolderTree(const std::string& folder);

}  // namespace session
