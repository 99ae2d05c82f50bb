/*
 * Registers and unregisters the class for one user by changing the HKEY_CLASSES_ROOT file and the
 * bus activation file. RegisterServer and UnregisterServer take the registration lock, run their
 * steps and gather the failures into one line. Steps on the registry go through ChangeClassesRoot,
 * which locks, reads, changes and rewrites the whole file each time, so what an earlier step wrote
 * stays when a later one fails. RegisteredTypeLibraryFile only reads and does not take the
 * registration lock.
 */
#include "registration.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "activation_file.h"
#include "class_ids.h"
#include "file_replace.h"
#include "registry_file.h"
#include "registry_script.h"
#include "resources.h"
#include "spawn_program.h"
#include "type_library.h"

namespace {

// Serves both as the file's name and as the root in the key lines inside it, so another value
// would move the file and no longer match the keys of an old one.
constexpr const char* kRootName = "HKEY_CLASSES_ROOT";
// The platform key under a type library's locale, naming the file for this system.
constexpr const char* kPlatformKey = "linux";

struct Script {
  const char* resource;
  const char* what;
};
constexpr Script kIdentityScript{"Quorvane.rgs", "application identity"};
constexpr Script kClassScript{"CTestATL.rgs", "class"};

using platform::Error;
using Failure = std::optional<Error>;

// The failures of one run, as one line; Add is true when there was none.
class Failures {
 public:
  // Returns whether this one failure was absent, not whether the run is clean so far;
  // RegisterServer chains its steps on that.
  bool Add(const Failure& failure) {
    if (failure) m_line += (m_line.empty() ? "" : "; ") + failure->message;
    return !failure;
  }
  Failure Result() const { return m_line.empty() ? Failure() : Error{m_line}; }

 private:
  std::string m_line;
};

// The failure with what failed named before it.
Failure Naming(const std::string& what, Failure failure) {
  if (failure) failure->message = what + failure->message;
  return failure;
}

// The change runs while the registry file is locked and returns nothing; a hive that refuses it
// reports through its conflict, which UpdateRegistryFile turns into the error.
Failure ChangeClassesRoot(const RegistrationTarget& target,
                          const std::function<void(registry::RegistryHive&)>& change) {
  std::string error;
  if (registry::UpdateRegistryFile(ClassesRootPath(target.dataHome), kRootName, change, &error)) return std::nullopt;
  return Error{error};
}

Failure ApplyScript(const Script& which, registry::ScriptMode mode, const RegistrationTarget& target) {
  std::string text = platform::LoadResourceText(which.resource);
  // Gives, for example, "class (CTestATL.rgs): " before the parser's or the registry's message.
  std::string prefix = std::string(which.what) + " (" + which.resource + "): ";
  if (text.empty()) return Error{prefix + "the script is missing from the program"};
  registry::RegistryScript script;
  std::string error;
  // Parsed before the registry is opened, so a script with an error changes nothing. The program's
  // path goes in for MODULE.
  if (!registry::ParseRegistryScript(text, {{"MODULE", target.programPath}}, &script, &error))
    return Error{prefix + error};
  return Naming(prefix, ChangeClassesRoot(
                            target, [&](registry::RegistryHive& hive) { ApplyRegistryScript(script, mode, hive); }));
}

Failure WriteActivationFile(const RegistrationTarget& target) {
  std::string path = ActivationFilePath(target.dataHome), text, error;
  // The text comes first, so a path with a line break fails before any folder is made.
  if (!ActivationFileText(target.programPath, &text, &error)) return Error{"activation file: " + error};
  std::string resolved;
  if (!platform::ResolveLinks(path, &resolved, &error)) return Error{"activation file " + error};
  g_autofree gchar* folder = g_path_get_dirname(resolved.c_str());
  g_mkdir_with_parents(folder, 0700);
  if (platform::ReplaceFileContents(path, text, 0644, &error)) return std::nullopt;
  return Error{"activation file " + error};
}

Failure RemoveActivationFile(const RegistrationTarget& target) {
  std::string path = ActivationFilePath(target.dataHome);
  // A file already gone counts as removed, so unregistering twice does not fail here.
  if (g_unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return Error{"activation file " + path + ": " + std::strerror(errno)};
}

std::string VersionKey(const TypeLibraryIdentity& identity) {
  return std::string("TypeLib\\") + identity.libid + "\\" + identity.version;
}

// The type library's file: beside the program, else in the data folder of the prefix the program
// is installed in. Fails (error filled, naming where it looked) when there is none.
bool FindTypeLibrary(const RegistrationTarget& target, std::string* path, std::string* error) {
  std::vector<std::string> places = TypeLibraryPlaces(target.programPath);
  for (const std::string& place : places) {
    if (!g_file_test(place.c_str(), G_FILE_TEST_EXISTS)) continue;
    *path = place;
    return true;
  }
  *error = "type library: none at " + places.front();
  for (size_t i = 1; i < places.size(); ++i) *error += " nor at " + places[i];
  return false;
}

Failure RegisterTypeLibrary(const RegistrationTarget& target) {
  std::string path, error;
  TypeLibraryIdentity identity;
  if (!FindTypeLibrary(target, &path, &error) || !ReadTypeLibrary(path, &identity, &error)) return Error{error};
  g_autofree gchar* folder = g_path_get_dirname(path.c_str());
  std::string helpDir = folder;
  return Naming("type library: ", ChangeClassesRoot(target, [&](registry::RegistryHive& hive) {
                  std::string key = VersionKey(identity);
                  hive.SetDefault(key, identity.description);
                  // For version 1.0 and locale 0 this is TypeLib\{LIBID}\1.0\0\linux, the value
                  // RegisteredTypeLibraryFile reads back.
                  hive.SetDefault(key + "\\" + identity.lcid + "\\" + kPlatformKey, path);
                  hive.SetDefault(key + "\\FLAGS", "0");
                  hive.SetDefault(key + "\\HELPDIR", helpDir);
                }));
}

Failure UnregisterTypeLibrary(const RegistrationTarget& target) {
  std::string path, error;
  TypeLibraryIdentity identity;
  // The keys to delete are named by the library file itself, so the file must still be in one of
  // its places when unregistering.
  if (!FindTypeLibrary(target, &path, &error) || !ReadTypeLibrary(path, &identity, &error)) return Error{error};
  return Naming("type library: ", ChangeClassesRoot(target, [&](registry::RegistryHive& hive) {
                  hive.DeleteTree(VersionKey(identity));
                  // The library's key goes with its last version.
                  std::string libraryKey = std::string("TypeLib\\") + identity.libid;
                  const registry::RegistryKey* key = hive.Find(libraryKey);
                  // With versions 1.0 and 2.0 registered, removing 1.0 leaves the 2.0 subkey and
                  // so the library's key. A value on the key itself keeps it too.
                  if (key && !hive.HasSubkeys(libraryKey) && !key->defaultValue && key->values.empty())
                    hive.DeleteTree(libraryKey);
                }));
}

// Holds the lock that makes whole registrations and unregistrations take turns: each writes the
// registry file, the activation file and the type library's keys, and two at once could
// otherwise leave the class of one beside the activation file of the other.
class RegistrationLock {
 public:
  explicit RegistrationLock(const RegistrationTarget& target) {
    std::string folder = target.dataHome + "/quorvane/registry";
    g_mkdir_with_parents(folder.c_str(), 0700);
    // Not the lock file that UpdateRegistryFile takes: the registry steps take that one while this
    // is held, and a second flock on the same file through another open would wait for ever.
    std::string path = folder + "/registration.lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int result = m_fd < 0 ? -1 : 0;
    // A signal can interrupt flock while it waits; only that case is tried again. When open failed
    // the loop is skipped and errno is still the one open set.
    while (m_fd >= 0 && (result = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result == 0) return;
    // The message is made before close, which may change errno.
    m_failure = Error{path + ": cannot lock: " + std::strerror(errno)};
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  ~RegistrationLock() {
    if (m_fd >= 0) close(m_fd);  // releases the lock
  }
  RegistrationLock(const RegistrationLock&) = delete;
  RegistrationLock& operator=(const RegistrationLock&) = delete;

  const Failure& Failed() const { return m_failure; }

 private:
  int m_fd = -1;
  Failure m_failure;
};

}  // namespace

std::string ClassesRootPath(const std::string& dataHome) {
  return dataHome + "/quorvane/registry/" + kRootName + ".reg";
}

RegistrationTarget CurrentRegistrationTarget() { return {platform::ExecutablePath(), g_get_user_data_dir()}; }

std::optional<platform::Error> RegisterServer(const RegistrationTarget& target) {
  if (target.programPath.empty()) return Error{"cannot find the program's own path"};
  RegistrationLock lock(target);
  if (lock.Failed()) return lock.Failed();
  // Only a registration killed half-way leaves a temporary file, and nobody else writes now.
  platform::RemoveLeftoverTemporaries(ActivationFilePath(target.dataHome));
  Failures failures;
  failures.Add(ApplyScript(kIdentityScript, registry::ScriptMode::Register, target));
  // Add's result chains the steps: without the class no activation file is written, and without
  // that no type library keys. A failure of the identity is recorded but holds up nothing.
  if (failures.Add(ApplyScript(kClassScript, registry::ScriptMode::Register, target)) &&
      failures.Add(WriteActivationFile(target)))
    failures.Add(RegisterTypeLibrary(target));
  return failures.Result();
}

std::optional<platform::Error> UnregisterServer(const RegistrationTarget& target) {
  if (target.programPath.empty()) return Error{"cannot find the program's own path"};
  RegistrationLock lock(target);
  if (lock.Failed()) return lock.Failed();
  platform::RemoveLeftoverTemporaries(ActivationFilePath(target.dataHome));
  Failures failures;
  // No result is looked at here, so one part that cannot be removed does not keep the others.
  failures.Add(ApplyScript(kIdentityScript, registry::ScriptMode::Unregister, target));
  failures.Add(ApplyScript(kClassScript, registry::ScriptMode::Unregister, target));
  failures.Add(RemoveActivationFile(target));
  failures.Add(UnregisterTypeLibrary(target));
  return failures.Result();
}

std::optional<std::string> RegisteredTypeLibraryFile(const std::string& dataHome) {
  registry::RegistryHive hive(kRootName);
  std::string error;
  if (!registry::ReadRegistryFile(ClassesRootPath(dataHome), &hive, &error)) return std::nullopt;
  // Looks under the constants, while RegisterTypeLibrary writes under the identity found in the
  // library file, so the two meet only if identifier, version and locale agree. The empty name
  // asks for the key's default value.
  return hive.GetString(std::string("TypeLib\\") + kLibIdQuorvane + "\\" + kLibVersion + "\\0\\" + kPlatformKey, "");
}
