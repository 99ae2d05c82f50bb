// Access to the program's bundled resources (GResource): the string table and data files.
#pragma once

#include <string>

namespace platform {

// The folder of the resource bundle under which the program's resources lie, such as
// "/org/example/App/". Set once at start-up, before any resource is read.
void SetResourceRoot(const std::string& root);

// The contents of a resource below the root, or "" when it does not exist.
std::string LoadResourceText(const std::string& name);

// A string of the string table ("strings.ini", group "Strings", keyed by id); "" when missing.
std::string LoadString(unsigned id);

}  // namespace platform
