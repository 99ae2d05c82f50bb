/*
 * Works on addresses as text, with GLib's URI parser for their parts and one look at the file
 * system. A typed address first goes through CompleteAddress, which gives it a scheme; RefusalOf
 * then judges the completed form, and FallbackAddress starts again from the typed one. The
 * remaining functions compare addresses or name their host, site or origin. Nothing is kept
 * between calls, and text that cannot be parsed leads to a defined result in each function.
 */
#include "address.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>

namespace platform {
namespace {

// The longest host name that DNS can look up.
constexpr size_t kMaxHostLength = 253;

// As much of an address as a message shows, in characters.
constexpr long kShownAddressLength = 1000;

// Characters that a host cannot contain (the URL standard's forbidden host code points that
// GLib's relaxed parser lets through); the brackets of an IPv6 literal are gone by then.
bool IsForbiddenInHost(unsigned char c) { return c <= 0x20 || c == 0x7f || std::strchr("#/<>?@[\\]^|", c); }

}  // namespace

bool HasScheme(const std::string& address) {
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return false;
  size_t i = 1;
  while (i < address.size() && (std::isalnum(static_cast<unsigned char>(address[i])) || address[i] == '+' ||
                                address[i] == '-' || address[i] == '.'))
    ++i;
  if (i >= address.size() || address[i] != ':') return false;
  // "host:8080" and "host:8080/path" name a port, not a scheme.
  size_t digits = i + 1;
  while (digits < address.size() && std::isdigit(static_cast<unsigned char>(address[digits]))) ++digits;
  bool isPort = digits > i + 1 && (digits == address.size() || address[digits] == '/' || address[digits] == '?' ||
                                   address[digits] == '#');
  return !isPort;
}

bool IsLocalHost(const std::string& host) {
  std::string name = host;
  // The address parser below takes an IPv6 literal only without its brackets.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  while (!name.empty() && name.back() == '.') name.pop_back();
  // Trailing dots only mark a name as fully qualified, so "localhost." counts as "localhost"; a
  // host of nothing but dots names no machine.
  if (name.empty()) return false;
  if (g_autoptr(GInetAddress) ip = g_inet_address_new_from_string(name.c_str())) {
    bool local = g_inet_address_get_is_loopback(ip) || g_inet_address_get_is_site_local(ip) ||
                 g_inet_address_get_is_link_local(ip);
    // Unique-local IPv6 addresses (fc00::/7), the private range that GIO does not name.
    const guint8* bytes = g_inet_address_to_bytes(ip);
    // The mask drops the lowest bit of the first byte, so both 0xfc and 0xfd match.
    if (g_inet_address_get_family(ip) == G_SOCKET_FAMILY_IPV6 && (bytes[0] & 0xfe) == 0xfc) local = true;
    return local;
  }
  g_autofree gchar* lower = g_ascii_strdown(name.c_str(), -1);
  std::string folded = lower;
  auto endsWith = [&folded](const std::string& tail) {
    return folded.size() > tail.size() && folded.compare(folded.size() - tail.size(), tail.size(), tail) == 0;
  };
  // A tail matches only with something in front of it: "printer.local" is local, "mylocal.com" is
  // not. A name without a dot is a single label and needs no tail.
  return folded.find('.') == std::string::npos || endsWith(".localhost") || endsWith(".local");
}

namespace {

// The host of an address typed without a scheme: up to the port, path, query or fragment.
std::string TypedHost(const std::string& address) {
  // The colons inside an IPv6 literal would otherwise pass for the start of a port: "[::1]:8080/x"
  // gives "[::1]".
  if (!address.empty() && address[0] == '[') {
    size_t close = address.find(']');
    return close == std::string::npos ? address : address.substr(0, close + 1);
  }
  return address.substr(0, address.find_first_of(":/?#"));
}

}  // namespace

std::string CompleteAddress(const std::string& address) {
  if (address.empty() || HasScheme(address)) return address;
  // Tested before the host is taken, because a leading slash would leave an empty one.
  if (address[0] == '/') return FileUrlFromPath(address);
  return (IsLocalHost(TypedHost(address)) ? "http://" : "https://") + address;
}

std::string FileUrlFromPath(const std::string& path) {
  // Judged for the path as a whole: one malformed sequence makes every byte from 0x80 up be
  // escaped.
  bool utf8 = g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr);
  std::string url = "file://";
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    bool escaped = byte == '%' || byte == '#' || byte == '?' || byte < 0x20 || byte == 0x7f || (!utf8 && byte >= 0x80);
    if (!escaped) {
      url += c;
      continue;
    }
    constexpr const char* kHex = "0123456789ABCDEF";
    url += '%';
    // High half first, then the low half: "#" is 0x23 and becomes "%23".
    url += kHex[byte >> 4];
    url += kHex[byte & 0xf];
  }
  return url;
}

std::string FallbackAddress(const std::string& address) {
  if (address.empty() || HasScheme(address) || address[0] == '/' || IsLocalHost(TypedHost(address))) return "";
  return "http://" + address;
}

bool IsLoadableAddress(const std::string& address) {
  // With an explicit length, validation also fails on an embedded null byte, so the C string
  // parsed next is the whole address.
  if (address.size() > kMaxAddressLength || !g_utf8_validate(address.data(), address.size(), nullptr)) return false;
  g_autoptr(GUri) uri = g_uri_parse(address.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri);
  // An address without a host, such as "about:blank", passes. The parser has decoded the host's
  // escapes, so "%20" in it is checked as a blank.
  bool hostOk = !host || std::strlen(host) <= kMaxHostLength;
  for (const char* c = host; c && *c && hostOk; ++c) hostOk = !IsForbiddenInHost(static_cast<unsigned char>(*c));
  return hostOk;
}

std::string InvalidAddressMessage(const std::string& given) {
  // Malformed bytes are replaced first, because counting and cutting by characters below need
  // valid UTF-8; the cut then cannot split a letter.
  g_autofree gchar* valid = g_utf8_make_valid(given.data(), static_cast<gssize>(given.size()));
  std::string shown = valid;
  if (g_utf8_strlen(valid, -1) > kShownAddressLength)
    shown = std::string(valid, g_utf8_offset_to_pointer(valid, kShownAddressLength)) + "\u2026";
  return "The address is not valid:\n" + shown;
}

Refusal RefusalOf(const std::string& address) {
  if (!IsLoadableAddress(address)) return Refusal::NotAnAddress;
  // GLib returns the scheme in lower case, so "JavaScript:" is matched as well.
  const char* scheme = g_uri_peek_scheme(address.c_str());
  if (scheme && std::strcmp(scheme, "javascript") == 0) return Refusal::Script;
  if (!scheme || std::strcmp(scheme, "file") != 0) return Refusal::None;
  // The path as the engine reads it: without the query and the fragment, its escapes decoded.
  g_autoptr(GUri) uri = g_uri_parse(address.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr);
  GStatBuf info;
  // stat follows symbolic links, so a link to a device is refused like the device itself. When it
  // fails, as for a missing file, the address is not refused.
  if (!uri || g_stat(g_uri_get_path(uri), &info) != 0) return Refusal::None;
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return Refusal::Device;
  if (S_ISFIFO(info.st_mode)) return Refusal::Fifo;
  if (S_ISSOCK(info.st_mode)) return Refusal::Socket;
  return Refusal::None;
}

namespace {

std::string Unescaped(const char* text) {
  if (!text) return "";
  g_autofree gchar* unescaped = g_uri_unescape_string(text, nullptr);
  // An escape that cannot be decoded, such as "%zz", makes GLib return null; the text is then used
  // as it stands.
  return unescaped ? unescaped : text;
}

// The parts of an address that SameResource compares, in one text.
std::string ResourceKey(const std::string& address) {
  // Resolved against a base, as a reference: only then does GLib remove the dot segments.
  g_autoptr(GUri) base = g_uri_parse("base:/", G_URI_FLAGS_NONE, nullptr);
  auto flags = GUriFlags(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);
  g_autoptr(GUri) uri = g_uri_parse_relative(base, address.c_str(), flags, nullptr);
  // Unparsable text is its own key and so equals only the same spelling.
  if (!uri) return address;
  std::string host = Unescaped(g_uri_get_host(uri));
  g_autofree gchar* ascii = g_hostname_to_ascii(host.c_str());
  // The conversion gives null for a host it cannot convert, which is then compared as written,
  // apart from case.
  g_autofree gchar* lower = g_ascii_strdown(ascii ? ascii : host.c_str(), -1);
  std::string path = Unescaped(g_uri_get_path(uri));
  return std::string(g_uri_get_scheme(uri)) + "://" + lower + ":" + std::to_string(g_uri_get_port(uri)) +
         (path.empty() ? "/" : path) + "?" + Unescaped(g_uri_get_query(uri));
}

}  // namespace

bool SameResource(const std::string& a, const std::string& b) { return ResourceKey(a) == ResourceKey(b); }

std::string HostOf(const std::string& address) {
  g_autoptr(GUri) parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  return parsed ? OrEmpty(g_uri_get_host(parsed)) : address;
}

std::string SiteOf(const std::string& address) {
  g_autoptr(GUri) parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string host = parsed ? OrEmpty(g_uri_get_host(parsed)) : "";
  return host.empty() ? address : host;
}

std::string WebOrigin(const std::string& address) {
  g_autoptr(GUri) parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "";
  std::string scheme = OrEmpty(g_uri_get_scheme(parsed));
  // The temporary string lives until the end of this statement, long enough for GLib to make its
  // lower-case copy.
  g_autofree gchar* host = g_ascii_strdown(OrEmpty(g_uri_get_host(parsed)).c_str(), -1);
  if ((scheme != "http" && scheme != "https") || !*host) return "";
  // GLib gives an IPv6 host without brackets, and the colon tells it apart: "::1" becomes "[::1]".
  std::string name = std::strchr(host, ':') ? std::string("[") + host + "]" : host;
  int port = g_uri_get_port(parsed);
  bool defaultPort = port < 0 || (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  return scheme + "://" + name + (defaultPort ? "" : ":" + std::to_string(port));
}

}  // namespace platform
