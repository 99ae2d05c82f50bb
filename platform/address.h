// How the web control completes an address typed without a scheme, as current browsers do, and
// which addresses it refuses.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// "/abs/path" becomes its file URL (FileUrlFromPath); a host that can only be on the user's own machine or
// network ("localhost:3000", "127.0.0.1:8740/", "192.168.1.1", "router/", "printer.local") gets
// "http://" in front, since such hosts rarely speak TLS; any other ("example.com") gets "https://".
// Anything that already has a scheme ("http:", "about:", "mailto:") is returned unchanged.
std::string CompleteAddress(const std::string& address);

// The address to try when CompleteAddress(address) cannot be connected to: the "http://" form of
// an address that it gave "https://", "" for every other.
std::string FallbackAddress(const std::string& address);

// Whether a host (as in a URL, an IPv6 literal with or without its brackets) names the user's own
// machine or network: loopback, the private IPv4 ranges, IPv6 unique-local and link-local
// addresses, a name of a single label, and names under "localhost" or ".local".
bool IsLocalHost(const std::string& host);

// "file://" followed by an absolute path, with only the bytes escaped that would otherwise change
// or break the URL: "%", "#", "?" and control characters always, and every byte above ASCII when
// the path is not UTF-8. Blanks and UTF-8 letters stay as they are, so that the address reads as
// the path does; a file named "a#b.htm" or "x%41.htm" opens itself, not "a" or "xA.htm".
std::string FileUrlFromPath(const std::string& path);

// True when the text begins with a URI scheme followed by ":" that is not a host and port.
bool HasScheme(const std::string& address);

// The longest address the control loads: the longest single argument that Linux passes to a
// program, so that every address a window accepts can be handed on to a new instance.
constexpr size_t kMaxAddressLength = 128 * 1024 - 1;

// Whether a completed address can be loaded: UTF-8, not longer than kMaxAddressLength, a URI
// with a well-formed host (no blank, no bracket left open) that DNS could look up by its length.
bool IsLoadableAddress(const std::string& address);

// What the user is told when the address they gave is refused; a long address is cut short, so
// that the message stays readable.
std::string InvalidAddressMessage(const std::string& given);

// Why the control does not open a completed address that the user gave (typed, on the command
// line, from File > Open); None when it opens it.
enum class Refusal {
  None,
  NotAnAddress,  // IsLoadableAddress is false
  Script,        // "javascript:": it runs in the page on show, and there is none to start from
  Device,        // a file: address of a device, a FIFO or a socket, which reading could block on
  Fifo,
  Socket,
};
// Looks at a local file with stat alone: opening a FIFO to look would block until a writer came.
// A folder, a regular file and a file that does not exist are opened as before.
Refusal RefusalOf(const std::string& address);

// Whether two addresses name the same resource, however each is spelt: the engine re-escapes what
// the user gave (a quote, a blank, a letter outside ASCII), writes the host in lower case and in
// its ASCII form, drops a default port and the path's "." and ".." segments. The fragment is not
// compared.
bool SameResource(const std::string& a, const std::string& b);

// The text of a C string that may be null, which then reads as "": how the engine's and GLib's
// strings cross into ours.
inline std::string OrEmpty(const char* text) { return text ? text : ""; }

// The host an address names; "" for one that names none ("about:blank", a file), and the address
// itself when it is no URI at all.
std::string HostOf(const std::string& address);

// The host of an address, or the address itself when it names none (a file, a page of ours): what
// the user is told a page came from.
std::string SiteOf(const std::string& address);

// The web origin of an address as a page's location.origin spells it; "" for an address that has
// none of its own (not http or https).
std::string WebOrigin(const std::string& address);

}  // namespace platform
