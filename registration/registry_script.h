// Registry scripts: the registrar's text language for what a component writes to the registry on
// registration and removes on unregistration. A script names keys nested in braces under a root
// key, each with an optional default value ("= s 'text'"), named values ("val Name = s 'text'")
// and an optional rule: NoRemove (never removed) or ForceRemove (deleted whole before it is
// written anew). Replaceable names ("%MODULE%") are filled in before the script is read.
//
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove {...} = s 'My Class'
//       {
//         LocalServer32 = s '%MODULE%'
//       }
//     }
//   }
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "registry_file.h"

namespace registry {

struct ScriptKey {
  enum class Rule { Normal, NoRemove, ForceRemove };
  std::string name;
  Rule rule = Rule::Normal;
  std::optional<std::string> defaultValue;
  std::vector<std::pair<std::string, std::string>> values;  // named values in script order
  std::vector<ScriptKey> subkeys;
};

// The keys a script names under HKEY_CLASSES_ROOT, its only supported root.
struct RegistryScript {
  std::vector<ScriptKey> keys;
};

// Reads a script. Each "%NAME%" is replaced by replacements[NAME] with every single quote doubled
// (so that a replacement inside a quoted string stays one string), "%%" by "%". On failure the
// script is left empty and error says "line N: what".
bool ParseRegistryScript(const std::string& text, const std::map<std::string, std::string>& replacements,
                         RegistryScript* script, std::string* error);

enum class ScriptMode { Register, Unregister };

// Register: writes every key and value, first deleting each ForceRemove key whole. Unregister:
// removes what the script names, deepest keys first: a ForceRemove key whole, a plain key when
// nothing foreign is left under it (otherwise only the values the script names), a NoRemove key
// never. Keys that are already gone are passed over.
void ApplyRegistryScript(const RegistryScript& script, ScriptMode mode, RegistryHive& hive);

}  // namespace registry
