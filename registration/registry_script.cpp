/*
 * Turns the text of a registry script into a tree of ScriptKey and plays that tree onto a
 * RegistryHive. ParseRegistryScript runs three passes in a fixed order: Substitute fills in the
 * replaceable names, Tokenize splits the result into words, and Parser builds the keys by
 * recursive descent. The passes share one ScriptError, which keeps the first failure.
 * ApplyRegistryScript then walks the tree, parents first through Register or subkeys first through
 * Unregister, and works only on the hive it is given.
 */
#include "registry_script.h"

#include <glib.h>

#include <cctype>

namespace registry {
namespace {

// A word of the script. The quoted flag sets text apart from syntax: '{' in quotes is a name, a
// bare { opens a block. The line is where the token starts, so an error in a string of several
// lines points at its opening.
struct Token {
  std::string text;
  bool quoted = false;
  int line = 0;
};

// The first failure of reading a script; once set, reading stops.
struct ScriptError {
  int line = 0;
  std::string what;
  // Returns false in either case, so a bool function can record a failure and leave in one
  // statement. A later call changes nothing, so follow-on errors cannot hide the first cause.
  bool Set(int atLine, const std::string& text) {
    if (what.empty()) *this = {atLine, text};
    return false;
  }
  bool Failed() const { return !what.empty(); }
};

// Keywords match in any case, so hkcr works too. A quoted token never matches, which lets a key be
// called 'val' or 'NoRemove'.
bool Is(const Token& token, const char* word) {
  return !token.quoted && g_ascii_strcasecmp(token.text.c_str(), word) == 0;
}

// O'Brien becomes O''Brien here, and ReadQuotedToken turns it back into O'Brien.
std::string Doubled(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

// Fills in "%NAME%" and "%%"; a name without a replacement is an error.
bool Substitute(const std::string& text, const std::map<std::string, std::string>& replacements, std::string* out,
                ScriptError* error) {
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    size_t end = text.find('%', i + 1);
    if (end == std::string::npos) return error->Set(line, "a \"%\" without its closing \"%\"");
    // For "%MODULE%" at i = 0, end is 7 and the name is the 6 characters between; for "%%", end is
    // i + 1 and the name is empty.
    std::string name = text.substr(i + 1, end - i - 1);
    if (name.empty()) {
      *out += '%';
    } else {
      auto it = replacements.find(name);
      if (it == replacements.end()) return error->Set(line, "no replacement for %" + name + "%");
      *out += Doubled(it->second);
    }
    // Goes on after the closing "%". Inserted text is not scanned again, so a "%" in a replacement
    // stays as it is.
    i = end;
  }
  return true;
}

// Reads a quoted token from text[i] (the opening quote); a quote inside is written twice.
bool ReadQuotedToken(const std::string& text, size_t& i, int& line, Token* token, ScriptError* error) {
  // Leaves i just past the closing quote, where Tokenize goes on. Line breaks inside the string
  // are allowed and counted.
  for (++i;; ++i) {
    if (i >= text.size()) return error->Set(token->line, "a quoted string without its closing quote");
    if (text[i] == '\n') ++line;
    if (text[i] != '\'') {
      token->text += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\'') {
      token->text += '\'';
      ++i;
    } else {
      ++i;
      return true;
    }
  }
}

// Only white space ends a bare word, so braces and "=" must stand apart: "{ }" gives two tokens,
// while "{...}" is one word and can name a key without quotes. A quote opens a string only at the
// start of a token.
bool Tokenize(const std::string& text, std::vector<Token>* tokens, ScriptError* error) {
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = text[i];
    if (std::isspace(c)) {
      if (c == '\n') ++line;
      ++i;
      continue;
    }
    Token token{"", c == '\'', line};
    if (token.quoted) {
      if (!ReadQuotedToken(text, i, line, &token, error)) return false;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) token.text += text[i++];
    }
    tokens->push_back(token);
  }
  return true;
}

// Reads the tokens into keys. After the first error every step does nothing and reports failure.
class Parser {
 public:
  Parser(std::vector<Token> tokens, ScriptError* error) : m_tokens(std::move(tokens)), m_error(error) {}

  bool Script(RegistryScript* script) {
    while (!AtEnd()) {
      const Token& root = Next("a root key");
      if (!Is(root, "HKCR") && !Is(root, "HKEY_CLASSES_ROOT"))
        return m_error->Set(root.line, "root key \"" + root.text + "\" is not supported");
      if (!Expect("{")) return false;
      // Each pass consumes a token or records an error, and IsNext records one when the tokens run
      // out, so an unclosed block still ends the loop.
      while (!m_error->Failed() && !IsNext("}")) {
        // Checked here because Key would take a bare val as a key's name.
        if (IsNext("val")) return m_error->Set(Peek().line, "a value directly under the root key");
        ScriptKey key;
        if (Key(&key)) script->keys.push_back(std::move(key));
      }
      Next("}");
      if (m_error->Failed()) return false;
    }
    return true;
  }

 private:
  // On false the key may be half filled, so callers add it to the tree only on true.
  bool Key(ScriptKey* key) {
    if (IsNext("NoRemove") || IsNext("ForceRemove"))
      key->rule = Is(Next(""), "NoRemove") ? ScriptKey::Rule::NoRemove : ScriptKey::Rule::ForceRemove;
    key->name = Name("a key name");
    if (IsNext("=")) {
      Next("=");
      key->defaultValue = StringValue();
    }
    if (m_error->Failed() || !IsNext("{")) return !m_error->Failed();
    Next("{");
    while (!m_error->Failed() && !IsNext("}")) {
      if (IsNext("val")) {
        Next("val");
        std::string name = Name("a value name");
        Expect("=");
        std::string text = StringValue();
        key->values.emplace_back(name, text);
      } else {
        ScriptKey subkey;
        if (Key(&subkey)) key->subkeys.push_back(std::move(subkey));
      }
    }
    Next("}");
    return !m_error->Failed();
  }

  // "s" and the text, quoted or a single bare word.
  std::string StringValue() {
    const Token& type = Next("a value type");
    if (!m_error->Failed() && !Is(type, "s"))
      m_error->Set(type.line, "value type \"" + type.text + "\" is not supported (only s)");
    return Name("the value's text");
  }

  std::string Name(const char* what) {
    const Token& token = Next(what);
    // The same characters in quotes are accepted as text.
    if (!token.quoted && (token.text == "{" || token.text == "}" || token.text == "="))
      m_error->Set(token.line, std::string(what) + " expected, found \"" + token.text + "\"");
    return token.text;
  }

  bool Expect(const char* word) {
    const Token& token = Next(word);
    if (Is(token, word)) return true;
    return m_error->Set(token.line, std::string("\"") + word + "\" expected, found \"" + token.text + "\"");
  }

  // The next token; after the end or an error, an empty one that matches nothing.
  const Token& Next(const std::string& what) {
    // The reference points into m_tokens, which does not change after construction, or to m_none,
    // so callers may hold it across further calls.
    if (m_error->Failed()) return m_none;
    if (AtEnd()) {
      m_error->Set(LastLine(),
                   "the script ends where " + (what.size() == 1 ? "\"" + what + "\"" : what) + " is expected");
      return m_none;
    }
    return m_tokens[m_pos++];
  }
  // Running out of tokens is an error here, unlike in AtEnd: the parser peeks only inside an open
  // root block, where at least its "}" is still due.
  const Token& Peek() {
    if (!m_error->Failed() && AtEnd()) m_error->Set(LastLine(), "the script ends early");
    return m_error->Failed() ? m_none : m_tokens[m_pos];
  }
  bool IsNext(const char* word) { return Is(Peek(), word); }
  bool AtEnd() const { return m_pos >= m_tokens.size(); }
  int LastLine() const { return m_tokens.empty() ? 1 : m_tokens.back().line; }

  std::vector<Token> m_tokens;
  size_t m_pos = 0;
  ScriptError* m_error;
  // Marked quoted so that Is never matches it and Name does not take it for punctuation.
  const Token m_none{"", true, 0};
};

std::string Join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "\\" + name;
}

void Register(const ScriptKey& key, const std::string& parent, RegistryHive& hive) {
  std::string path = Join(parent, key.name);
  // Has to come before Create and the values, or it would wipe what was just written.
  if (key.rule == ScriptKey::Rule::ForceRemove) hive.DeleteTree(path);
  hive.Create(path);
  if (key.defaultValue) hive.SetDefault(path, *key.defaultValue);
  for (const auto& [name, text] : key.values) hive.SetString(path, name, text);
  for (const ScriptKey& subkey : key.subkeys) Register(subkey, path, hive);
}

void Unregister(const ScriptKey& key, const std::string& parent, RegistryHive& hive) {
  std::string path = Join(parent, key.name);
  // Subkeys go first, so that the HasSubkeys test below no longer sees those the script could
  // remove.
  for (const ScriptKey& subkey : key.subkeys) Unregister(subkey, path, hive);
  switch (key.rule) {
    // The key's own values stay as well; only its subkeys were processed.
    case ScriptKey::Rule::NoRemove: return;
    case ScriptKey::Rule::ForceRemove: hive.DeleteTree(path); return;
    case ScriptKey::Rule::Normal: break;
  }
  if (!hive.HasSubkeys(path)) {
    // The key goes with all its values, including those the script does not name.
    hive.DeleteTree(path);
    return;
  }
  // Someone else's keys live under it: only what this script wrote goes.
  if (key.defaultValue) hive.DeleteValue(path, "");
  for (const auto& [name, text] : key.values) hive.DeleteValue(path, name);
}

}  // namespace

bool ParseRegistryScript(const std::string& text, const std::map<std::string, std::string>& replacements,
                         RegistryScript* script, std::string* error) {
  *script = RegistryScript{};
  ScriptError failure;
  std::string substituted;
  std::vector<Token> tokens;
  // Each step runs only if the one before succeeded. Substitution precedes tokenizing because its
  // doubled quotes are meant for ReadQuotedToken.
  if (Substitute(text, replacements, &substituted, &failure) && Tokenize(substituted, &tokens, &failure) &&
      Parser(std::move(tokens), &failure).Script(script))
    return true;
  *script = RegistryScript{};
  *error = "line " + std::to_string(failure.line) + ": " + failure.what;
  return false;
}

void ApplyRegistryScript(const RegistryScript& script, ScriptMode mode, RegistryHive& hive) {
  for (const ScriptKey& key : script.keys) {
    if (mode == ScriptMode::Register)
      Register(key, "", hive);
    else
      Unregister(key, "", hive);
  }
}

}  // namespace registry
