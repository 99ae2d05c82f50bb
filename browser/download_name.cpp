#include "download_name.h"

#include <glib.h>

#include <algorithm>

namespace {

// An extension longer than this is part of the name: a long name with a dot early on keeps its
// end when shortened, not a "extension" of two hundred bytes.
constexpr std::size_t kMaxExtensionBytes = 16;

bool IsControl(gunichar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

std::string LastComponent(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ValidUtf8WithoutControls(const std::string& text) {
  g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string kept;
  for (const gchar* p = valid; *p;) {
    const gchar* next = g_utf8_next_char(p);
    if (!IsControl(g_utf8_get_char(p))) kept.append(p, static_cast<std::size_t>(next - p));
    p = next;
  }
  return kept;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimEnds(const std::string& name) {
  std::size_t begin = 0;
  while (begin < name.size() && (name[begin] == '.' || IsBlank(name[begin]))) ++begin;
  std::size_t end = name.size();
  while (end > begin && IsBlank(name[end - 1])) --end;
  return name.substr(begin, end - begin);
}

// The extension with its dot, or "" when the name has none worth keeping.
std::size_t ExtensionStart(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) return name.size();
  return dot;
}

// The longest prefix of text within bytes that ends on a character boundary.
std::string CutUtf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

// stem + middle + extension within maxBytes, the stem shortened first.
std::string Fit(const std::string& stem, const std::string& middle, const std::string& extension,
                std::size_t maxBytes) {
  std::size_t fixed = middle.size() + extension.size();
  if (fixed >= maxBytes) return CutUtf8(stem + middle + extension, maxBytes);
  return CutUtf8(stem, maxBytes - fixed) + middle + extension;
}

}  // namespace

std::string SanitiseDownloadName(const std::string& suggested, std::size_t maxBytes, const std::string& fallback) {
  std::string name = TrimEnds(ValidUtf8WithoutControls(LastComponent(suggested)));
  if (name.empty()) return fallback;
  std::size_t dot = ExtensionStart(name);
  std::string fitted = TrimEnds(Fit(name.substr(0, dot), "", name.substr(dot), maxBytes));
  return fitted.empty() ? fallback : fitted;
}

std::string NumberedName(const std::string& name, int number, std::size_t maxBytes) {
  if (number <= 0) return name;
  std::size_t dot = ExtensionStart(name);
  return Fit(name.substr(0, dot), " (" + std::to_string(number) + ")", name.substr(dot), maxBytes);
}

bool IsAttachment(const std::string& contentDisposition) {
  std::string type = contentDisposition.substr(0, contentDisposition.find(';'));
  type.erase(std::remove_if(type.begin(), type.end(), IsBlank), type.end());
  return g_ascii_strcasecmp(type.c_str(), "attachment") == 0;
}
