// Registration of the served class: the application identity and the class in HKEY_CLASSES_ROOT
// (applied from the program's registry scripts), the type library's keys and the bus activation
// file. And the questions the server asks of it later.
#pragma once

#include <optional>
#include <string>

#include "error.h"

// Where HKEY_CLASSES_ROOT is kept: "<data home>/quorvane/registry/HKEY_CLASSES_ROOT.reg".
std::string ClassesRootPath(const std::string& dataHome);

// What registration works with: the program's absolute path and the user's data folder.
struct RegistrationTarget {
  std::string programPath;
  std::string dataHome;
};

// The target of the running program: its own path and $XDG_DATA_HOME.
RegistrationTarget CurrentRegistrationTarget();

// Writes the identity, then the class with its activation file (when that fails, nothing more),
// then the type library's keys. nullopt when everything was written, otherwise an error of one line
// naming each part that failed.
std::optional<platform::Error> RegisterServer(const RegistrationTarget& target);

// Removes the identity, the class, the activation file and the type library's keys, going on past
// each failure. nullopt when everything was removed, otherwise an error of one line naming what failed.
std::optional<platform::Error> UnregisterServer(const RegistrationTarget& target);

// The file of the registered type library (TypeLib\{LIBID}\1.0\0\linux), or nullopt when it is
// not registered or the registry cannot be read.
std::optional<std::string> RegisteredTypeLibraryFile(const std::string& dataHome);
