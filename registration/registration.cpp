#include "registration.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "activation_file.h"
#include "class_ids.h"
#include "registry_file.h"
#include "registry_script.h"
#include "resources.h"
#include "spawn_program.h"
#include "type_library.h"

namespace {

constexpr const char* kRootName = "HKEY_CLASSES_ROOT";
// The platform key under a type library's locale, naming the file for this system.
constexpr const char* kPlatformKey = "linux";

struct Script {
  const char* resource;
  const char* what;
};
constexpr Script kIdentityScript{"Quorvane.rgs", "application identity"};
constexpr Script kClassScript{"CTestATL.rgs", "class"};

// The failures of one run, as one line; Add is true when there was none.
class Failures {
 public:
  bool Add(const std::string& failure) {
    if (!failure.empty()) m_line += (m_line.empty() ? "" : "; ") + failure;
    return failure.empty();
  }
  const std::string& Line() const { return m_line; }

 private:
  std::string m_line;
};

std::string ChangeClassesRoot(const RegistrationTarget& target,
                              const std::function<void(registry::RegistryHive&)>& change) {
  std::string error;
  return registry::UpdateRegistryFile(ClassesRootPath(target.dataHome), kRootName, change, &error) ? "" : error;
}

std::string ApplyScript(const Script& which, registry::ScriptMode mode, const RegistrationTarget& target) {
  std::string text = platform::LoadResourceText(which.resource);
  std::string prefix = std::string(which.what) + " (" + which.resource + "): ";
  if (text.empty()) return prefix + "the script is missing from the program";
  registry::RegistryScript script;
  std::string error;
  if (!registry::ParseRegistryScript(text, {{"MODULE", target.programPath}}, &script, &error)) return prefix + error;
  error = ChangeClassesRoot(target, [&](registry::RegistryHive& hive) { ApplyRegistryScript(script, mode, hive); });
  return error.empty() ? "" : prefix + error;
}

std::string WriteActivationFile(const RegistrationTarget& target) {
  std::string path = ActivationFilePath(target.dataHome), text, error;
  if (!ActivationFileText(target.programPath, &text, &error)) return "activation file: " + error;
  gchar* folder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  GError* writeError = nullptr;
  if (g_file_set_contents(path.c_str(), text.data(), text.size(), &writeError)) return "";
  error = std::string("activation file ") + writeError->message;
  g_error_free(writeError);
  return error;
}

std::string RemoveActivationFile(const RegistrationTarget& target) {
  std::string path = ActivationFilePath(target.dataHome);
  if (g_unlink(path.c_str()) == 0 || errno == ENOENT) return "";
  return "activation file " + path + ": " + std::strerror(errno);
}

std::string VersionKey(const TypeLibraryIdentity& identity) {
  return std::string("TypeLib\\") + identity.libid + "\\" + identity.version;
}

std::string RegisterTypeLibrary(const RegistrationTarget& target) {
  std::string path = TypeLibraryPath(target.programPath), error;
  TypeLibraryIdentity identity;
  if (!ReadTypeLibrary(path, &identity, &error)) return error;
  gchar* folder = g_path_get_dirname(path.c_str());
  std::string helpDir = folder;
  g_free(folder);
  error = ChangeClassesRoot(target, [&](registry::RegistryHive& hive) {
    std::string key = VersionKey(identity);
    hive.SetDefault(key, identity.description);
    hive.SetDefault(key + "\\" + identity.lcid + "\\" + kPlatformKey, path);
    hive.SetDefault(key + "\\FLAGS", "0");
    hive.SetDefault(key + "\\HELPDIR", helpDir);
  });
  return error.empty() ? "" : "type library: " + error;
}

std::string UnregisterTypeLibrary(const RegistrationTarget& target) {
  std::string error;
  TypeLibraryIdentity identity;
  if (!ReadTypeLibrary(TypeLibraryPath(target.programPath), &identity, &error)) return error;
  error = ChangeClassesRoot(target, [&](registry::RegistryHive& hive) {
    hive.DeleteTree(VersionKey(identity));
    // The library's key goes with its last version.
    std::string libraryKey = std::string("TypeLib\\") + identity.libid;
    const registry::RegistryKey* key = hive.Find(libraryKey);
    if (key && !hive.HasSubkeys(libraryKey) && !key->defaultValue && key->values.empty()) hive.DeleteTree(libraryKey);
  });
  return error.empty() ? "" : "type library: " + error;
}

}  // namespace

std::string ClassesRootPath(const std::string& dataHome) {
  return dataHome + "/quorvane/registry/" + kRootName + ".reg";
}

RegistrationTarget CurrentRegistrationTarget() { return {platform::ExecutablePath(), g_get_user_data_dir()}; }

std::string RegisterServer(const RegistrationTarget& target) {
  if (target.programPath.empty()) return "cannot find the program's own path";
  Failures failures;
  failures.Add(ApplyScript(kIdentityScript, registry::ScriptMode::Register, target));
  if (failures.Add(ApplyScript(kClassScript, registry::ScriptMode::Register, target)) &&
      failures.Add(WriteActivationFile(target)))
    failures.Add(RegisterTypeLibrary(target));
  return failures.Line();
}

std::string UnregisterServer(const RegistrationTarget& target) {
  if (target.programPath.empty()) return "cannot find the program's own path";
  Failures failures;
  failures.Add(ApplyScript(kIdentityScript, registry::ScriptMode::Unregister, target));
  failures.Add(ApplyScript(kClassScript, registry::ScriptMode::Unregister, target));
  failures.Add(RemoveActivationFile(target));
  failures.Add(UnregisterTypeLibrary(target));
  return failures.Line();
}

std::optional<std::string> RegisteredTypeLibraryFile(const std::string& dataHome) {
  registry::RegistryHive hive(kRootName);
  std::string error;
  if (!registry::ReadRegistryFile(ClassesRootPath(dataHome), &hive, &error)) return std::nullopt;
  return hive.GetString(std::string("TypeLib\\") + kLibIdQuorvane + "\\" + kLibVersion + "\\0\\" + kPlatformKey, "");
}
