/*
 * Checks the registry script parser together with the code that applies its result to an in-memory
 * hive. Script text goes through Parsed into a RegistryScript, Apply runs that against a hive in
 * register or unregister mode, and Dump flattens the resulting tree into one string that a table
 * row can compare whole. Each row starts from a hive of its own, so no row sees keys left by
 * another. The error cases call the parser directly, because Parsed counts a refusal as a test
 * failure.
 */
#include "registry_script.h"

#include <gtest/gtest.h>

#include "registry_file.h"

using registry::RegistryHive;
using registry::RegistryScript;
using registry::ScriptMode;

namespace {

// The hive as "path=default|name=value,..." lines, sorted, for comparing whole trees at once.
std::string Dump(const RegistryHive& hive) {
  std::string out;
  for (const registry::RegistryKey* key : hive.Keys()) {
    out += key->path;
    // An empty value name asks GetString for the key's default value. A key without one prints no
    // "=", so a missing default and an empty one give different lines.
    if (key->defaultValue) out += "=" + *hive.GetString(key->path, "");
    for (const auto& [name, raw] : key->values) out += "|" + name + "=" + *hive.GetString(key->path, name);
    out += "\n";
  }
  return out;
}

// EXPECT_TRUE records a refusal but does not stop the test, so the caller goes on with whatever
// the script then holds.
RegistryScript Parsed(const std::string& text, const std::map<std::string, std::string>& replacements = {}) {
  RegistryScript script;
  std::string error;
  EXPECT_TRUE(registry::ParseRegistryScript(text, replacements, &script, &error)) << error << "\n" << text;
  return script;
}

void Apply(const std::string& text, ScriptMode mode, RegistryHive& hive,
           const std::map<std::string, std::string>& replacements = {}) {
  registry::ApplyRegistryScript(Parsed(text, replacements), mode, hive);
}

}  // namespace

TEST(RegistryScript, RegistersEachConstruct) {
  // In these rows a "{" standing alone opens a block, while "{GUID}" is one word that can be a key
  // name or a bare value. Quotes turn the keyword val into an ordinary key name, and two quotes
  // inside a quoted text stand for one.
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"HKCR { Key }", "Key\n"},
      {"HKEY_CLASSES_ROOT { Key = s 'Text' }", "Key=Text\n"},
      {"HKCR { Key = s Bare }", "Key=Bare\n"},
      {"HKCR { 'Quoted Key' = s 'It''s' }", "Quoted Key=It's\n"},
      {"HKCR { Key { val Name = s 'V' } }", "Key|Name=V\n"},
      {"HKCR { Key { val 'Spaced Name' = s {GUID} } }", "Key|Spaced Name={GUID}\n"},
      {"HKCR { A { B = s 'b' { C } } }", "A\nA\\B=b\nA\\B\\C\n"},
      {"HKCR { {GUID} = s 'g' }", "{GUID}=g\n"},
      {"HKCR { 'val' = s 'a key named val' }", "val=a key named val\n"},
      {"hkcr { noremove A { forceremove B } }", "A\nA\\B\n"},
      {"HKCR { A }\nHKCR { B }", "A\nB\n"},
      {"HKCR { }", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    RegistryHive hive("HKEY_CLASSES_ROOT");
    Apply(c.script, ScriptMode::Register, hive);
    EXPECT_EQ(Dump(hive), c.expected) << c.script;
  }
}

// The replacement lands inside a quoted text, where a lone quote would end the value early. The
// path must come back unchanged: one quote in /tmp/it's stays one, and the pair in /tmp/''/q stays
// a pair.
TEST(RegistryScript, ReplacesModuleWithEveryQuoteDoubled) {
  struct Case {
    const char* module;
    const char* expected;
  } cases[] = {
      {"/usr/bin/quorvane", "K=/usr/bin/quorvane\n"},
      {"/tmp/it's/quorvane", "K=/tmp/it's/quorvane\n"},
      {"/tmp/''/q", "K=/tmp/''/q\n"},
      {"/tmp/a b/%MODULE%", "K=/tmp/a b/%MODULE%\n"},  // a replacement is not read again
  };
  for (const Case& c : cases) {
    RegistryHive hive("HKEY_CLASSES_ROOT");
    Apply("HKCR { K = s '%MODULE%' }", ScriptMode::Register, hive, {{"MODULE", c.module}});
    EXPECT_EQ(Dump(hive), c.expected) << c.module;
  }
  RegistryHive hive("HKEY_CLASSES_ROOT");
  // Two percent signs stand for one literal "%", so no name is looked up and the empty replacement
  // map is enough.
  Apply("HKCR { K = s '100%%' }", ScriptMode::Register, hive);
  EXPECT_EQ(Dump(hive), "K=100%\n");
}

TEST(RegistryScript, AppliesTheRules) {
  // One script meets different starting hives. On unregister, a foreign subkey does not save
  // Forced, but it does save Plain, which loses its default and Named and keeps Other=o.
  const char* script =
      "HKCR {\n"
      "  NoRemove Root {\n"
      "    ForceRemove Forced = s 'new' { Sub = s 's' }\n"
      "    Plain = s 'p' { val Named = s 'n' }\n"
      "  }\n"
      "}\n";
  struct Case {
    const char* name;
    ScriptMode mode;
    const char* before;  // the hive's file text after the header, "" for an empty hive
    const char* expected;
  } cases[] = {
      {"register into an empty hive", ScriptMode::Register, "",
       "Root\nRoot\\Forced=new\nRoot\\Forced\\Sub=s\nRoot\\Plain=p|Named=n\n"},
      {"ForceRemove deletes the old key whole first; a plain key keeps what others wrote", ScriptMode::Register,
       "[HKEY_CLASSES_ROOT\\Root\\Forced]\n@=\"old\"\n\"Stale\"=\"x\"\n[HKEY_CLASSES_ROOT\\Root\\Forced\\Old]\n"
       "[HKEY_CLASSES_ROOT\\Root\\Plain]\n\"Other\"=\"o\"\n",
       "Root\nRoot\\Forced=new\nRoot\\Forced\\Sub=s\nRoot\\Plain=p|Named=n|Other=o\n"},
      {"unregister removes what it named; NoRemove stays", ScriptMode::Unregister,
       "[HKEY_CLASSES_ROOT\\Root\\Forced\\Sub]\n[HKEY_CLASSES_ROOT\\Root\\Plain]\n\"Named\"=\"n\"\n", "Root\n"},
      {"unregister deletes a ForceRemove key with foreign subkeys whole", ScriptMode::Unregister,
       "[HKEY_CLASSES_ROOT\\Root\\Forced\\Foreign]\n", "Root\n"},
      {"unregister keeps a plain key that holds foreign subkeys, without the script's values", ScriptMode::Unregister,
       "[HKEY_CLASSES_ROOT\\Root\\Plain]\n@=\"p\"\n\"Named\"=\"n\"\n\"Other\"=\"o\"\n"
       "[HKEY_CLASSES_ROOT\\Root\\Plain\\Foreign]\n",
       "Root\nRoot\\Plain|Other=o\nRoot\\Plain\\Foreign\n"},
      {"unregister carries on past keys that are already gone", ScriptMode::Unregister,
       "[HKEY_CLASSES_ROOT\\Root\\Plain]\n", "Root\n"},
      {"unregister from an empty hive leaves it empty", ScriptMode::Unregister, "", ""},
  };
  for (const Case& c : cases) {
    RegistryHive hive("HKEY_CLASSES_ROOT");
    std::string error;
    // The header goes only before a non-empty text, so the empty hive is parsed from an empty
    // string.
    std::string text = *c.before ? std::string("Windows Registry Editor Version 5.00\n\n") + c.before : "";
    ASSERT_TRUE(hive.Parse(text, &error)) << c.name << ": " << error;
    Apply(script, c.mode, hive);
    EXPECT_EQ(Dump(hive), c.expected) << c.name;
  }
}

TEST(RegistryScript, SyntaxErrorsNameTheirLine) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"HKLM { A }", "line 1: root key \"HKLM\" is not supported"},
      {"HKCR\nA", "line 2: \"{\" expected, found \"A\""},
      {"HKCR {\n A\n", "line 2: the script ends early"},
      {"HKCR {\n A = 'x'\n}", "line 2: value type \"x\" is not supported (only s)"},
      {"HKCR {\n A = d '1'\n}", "line 2: value type \"d\" is not supported (only s)"},
      {"HKCR {\n A = s\n}", "line 3: the value's text expected, found \"}\""},
      {"HKCR {\n A {\n  val N s 'x'\n }\n}", "line 3: \"=\" expected, found \"s\""},
      {"HKCR {\n val N = s 'x'\n}", "line 2: a value directly under the root key"},
      {"HKCR {\n A = s 'open\n}", "line 2: a quoted string without its closing quote"},
      {"HKCR {\n NoRemove {\n}", "line 2: a key name expected, found \"{\""},
      {"HKCR {\n\n A = s '%UNKNOWN%'\n}", "line 3: no replacement for %UNKNOWN%"},
      {"HKCR {\n A = s '%MODULE'\n}", "line 2: a \"%\" without its closing \"%\""},
      {"HKCR { A }\n}", "line 2: root key \"}\" is not supported"},
  };
  for (const Case& c : cases) {
    RegistryScript script;
    std::string error;
    // MODULE is defined here so that '%MODULE' fails for its missing sign and not for an unknown
    // name.
    EXPECT_FALSE(registry::ParseRegistryScript(c.script, {{"MODULE", "/p"}}, &script, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
    // A failed parse hands back no keys, even when a whole block was read before the error, as
    // with "HKCR { A }" in the last row.
    EXPECT_TRUE(script.keys.empty()) << c.script;
  }
}
