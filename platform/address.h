// How the web control completes an address typed without a scheme, as current browsers do, and
// which addresses it refuses.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// "/abs/path" becomes "file:///abs/path"; "example.com" and "localhost:8080/x" get "https://" in
// front; anything that already has a scheme ("http:", "about:", "mailto:") is returned unchanged.
std::string CompleteAddress(const std::string& address);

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

}  // namespace platform
