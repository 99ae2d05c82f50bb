/*
 * Turns the text of a registry script into a tree of keys and applies that tree to a hive.
 * Substitute fills in the replacements, Tokenize splits the result into bare words and quoted
 * strings, and Parser builds the tree by recursive descent. Each of them reports bad input by
 * throwing ScriptError, which ParseRegistryScript turns into a message with the line number.
 * ApplyRegistryScript then walks the tree, parents first to register and subkeys first to
 * unregister.
 */
#include "registry_script.h"

#include <glib.h>

#include <cctype>

namespace platform {
namespace {

struct Token {
  std::string text;
  bool quoted = false;
  // The line the token starts on; a quoted string may run over several.
  int line = 0;
};

struct ScriptError {
  int line;
  std::string what;
};

// Ignores ASCII case. A quoted token never matches, so '}' or 'val' in quotes is plain text even
// where a symbol or keyword could stand.
bool Is(const Token& token, const char* word) {
  return !token.quoted && g_ascii_strcasecmp(token.text.c_str(), word) == 0;
}

// Replacements go in before the text is split, so their quotes are doubled to survive inside a
// quoted string: it's becomes it''s, which Tokenize reads back as it's.
std::string Doubled(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

// Fills in "%NAME%" and "%%"; a name without a replacement is an error.
std::string Substitute(const std::string& text, const std::map<std::string, std::string>& replacements) {
  std::string out;
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    size_t end = text.find('%', i + 1);
    if (end == std::string::npos) throw ScriptError{line, "a \"%\" without its closing \"%\""};
    std::string name = text.substr(i + 1, end - i - 1);
    if (name.empty()) {
      out += '%';
    } else {
      auto it = replacements.find(name);
      if (it == replacements.end()) throw ScriptError{line, "no replacement for %" + name + "%"};
      out += Doubled(it->second);
    }
    // Continues after the closing "%", so replaced text is not searched again and a "%" in it
    // stays as it is. In "a%%b", i moves from 1 to 2, one "%" is added and "b" comes next.
    i = end;
  }
  return out;
}

std::vector<Token> Tokenize(const std::string& text) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = text[i];
    if (std::isspace(c)) {
      if (c == '\n') ++line;
      ++i;
      continue;
    }
    // A quote opens a string only at the start of a token, and only white space ends a bare word.
    // Braces and "=" must therefore stand apart: "Key{" is a single word.
    Token token{"", c == '\'', line};
    if (token.quoted) {
      // A quote inside a quoted string is written twice.
      for (++i;; ++i) {
        if (i >= text.size()) throw ScriptError{token.line, "a quoted string without its closing quote"};
        if (text[i] == '\n') ++line;
        if (text[i] != '\'') {
          token.text += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
          token.text += '\'';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) token.text += text[i++];
    }
    tokens.push_back(token);
  }
  return tokens;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

  RegistryScript Script() {
    RegistryScript script;
    while (!AtEnd()) {
      const Token& root = Next("a root key");
      if (!Is(root, "HKCR") && !Is(root, "HKEY_CLASSES_ROOT"))
        throw ScriptError{root.line, "root key \"" + root.text + "\" is not supported"};
      Expect("{");
      while (!IsNext("}")) {
        if (IsNext("val")) throw ScriptError{Peek().line, "a value directly under the root key"};
        script.keys.push_back(Key());
      }
      Next("}");
    }
    return script;
  }

 private:
  ScriptKey Key() {
    ScriptKey key;
    // The token has just been peeked at, so Next cannot run out here. A key that is itself called
    // NoRemove or ForceRemove has to be quoted.
    if (IsNext("NoRemove") || IsNext("ForceRemove"))
      key.rule = Is(Next(""), "NoRemove") ? ScriptKey::Rule::NoRemove : ScriptKey::Rule::ForceRemove;
    key.name = Name("a key name");
    if (IsNext("=")) {
      Next("=");
      key.defaultValue = StringValue();
    }
    // A key may end without a block. Running out of tokens here is an error, since the root's "}"
    // must still follow.
    if (!IsNext("{")) return key;
    Next("{");
    while (!IsNext("}")) {
      if (IsNext("val")) {
        Next("val");
        std::string name = Name("a value name");
        Expect("=");
        key.values.emplace_back(name, StringValue());
      } else {
        key.subkeys.push_back(Key());
      }
    }
    Next("}");
    return key;
  }

  // "s" and the text, quoted or a single bare word.
  std::string StringValue() {
    const Token& type = Next("a value type");
    if (!Is(type, "s")) throw ScriptError{type.line, "value type \"" + type.text + "\" is not supported (only s)"};
    return Name("the value's text");
  }

  // Refuses bare symbols, so a forgotten name is reported where it is missing; in quotes the same
  // characters are a valid name.
  std::string Name(const char* what) {
    const Token& token = Next(what);
    if (!token.quoted && (token.text == "{" || token.text == "}" || token.text == "="))
      throw ScriptError{token.line, std::string(what) + " expected, found \"" + token.text + "\""};
    return token.text;
  }

  void Expect(const char* word) {
    const Token& token = Next(word);
    if (!Is(token, word))
      throw ScriptError{token.line, std::string("\"") + word + "\" expected, found \"" + token.text + "\""};
  }

  // The reference stays valid while parsing goes on, because m_tokens does not change after
  // construction.
  const Token& Next(const std::string& what) {
    if (AtEnd()) throw ScriptError{LastLine(), "the script ends where " + What(what) + " is expected"};
    return m_tokens[m_pos++];
  }

  // A single character is a symbol of the script and is quoted in the message; anything longer is
  // shown as it is.
  static std::string What(const std::string& what) {
    return what.size() == 1 ? "\"" + what + "\"" : what;
  }
  const Token& Peek() {
    if (AtEnd()) throw ScriptError{LastLine(), "the script ends early"};
    return m_tokens[m_pos];
  }
  bool IsNext(const char* word) { return Is(Peek(), word); }
  bool AtEnd() const { return m_pos >= m_tokens.size(); }
  int LastLine() const { return m_tokens.empty() ? 1 : m_tokens.back().line; }

  std::vector<Token> m_tokens;
  size_t m_pos = 0;
};

std::string Join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "\\" + name;
}

void Register(const ScriptKey& key, const std::string& parent, RegistryHive& hive) {
  std::string path = Join(parent, key.name);
  // Clears what stood under the key before, so that only the script's own content is there
  // afterwards.
  if (key.rule == ScriptKey::Rule::ForceRemove) hive.DeleteTree(path);
  hive.Create(path);
  if (key.defaultValue) hive.SetDefault(path, *key.defaultValue);
  for (const auto& [name, text] : key.values) hive.SetString(path, name, text);
  for (const ScriptKey& subkey : key.subkeys) Register(subkey, path, hive);
}

// Subkeys go first, so that HasSubkeys then finds only what has to stay. If a normal key A holds a
// NoRemove key B, B remains, and A loses just the values the script names.
void Unregister(const ScriptKey& key, const std::string& parent, RegistryHive& hive) {
  std::string path = Join(parent, key.name);
  for (const ScriptKey& subkey : key.subkeys) Unregister(subkey, path, hive);
  switch (key.rule) {
    case ScriptKey::Rule::NoRemove: return;
    // Takes the whole tree, including subkeys marked NoRemove.
    case ScriptKey::Rule::ForceRemove: hive.DeleteTree(path); return;
    case ScriptKey::Rule::Normal: break;
  }
  if (!hive.HasSubkeys(path)) {
    hive.DeleteTree(path);
    return;
  }
  // Someone else's keys live under it: only what this script wrote goes.
  if (key.defaultValue) hive.DeleteValue(path, "");
  for (const auto& [name, text] : key.values) hive.DeleteValue(path, name);
}

}  // namespace

// On failure the script is left empty, never half filled, and error must point to a string.
bool ParseRegistryScript(const std::string& text, const std::map<std::string, std::string>& replacements,
                         RegistryScript* script, std::string* error) {
  try {
    *script = Parser(Tokenize(Substitute(text, replacements))).Script();
    return true;
  } catch (const ScriptError& failure) {
    *script = RegistryScript{};
    *error = "line " + std::to_string(failure.line) + ": " + failure.what;
    return false;
  }
}

void ApplyRegistryScript(const RegistryScript& script, ScriptMode mode, RegistryHive& hive) {
  // The empty parent makes paths start at the script's own top keys, such as "A\B"; the root key's
  // name is not part of them.
  for (const ScriptKey& key : script.keys) {
    if (mode == ScriptMode::Register)
      Register(key, "", hive);
    else
      Unregister(key, "", hive);
  }
}

}  // namespace platform
