// How the web control completes an address typed without a scheme, as current browsers do.
#pragma once

#include <string>

namespace platform {

// "/abs/path" becomes "file:///abs/path"; "example.com" and "localhost:8080/x" get "https://" in
// front; anything that already has a scheme ("http:", "about:", "mailto:") is returned unchanged.
std::string CompleteAddress(const std::string& address);

// True when the text begins with a URI scheme followed by ":" that is not a host and port.
bool HasScheme(const std::string& address);

}  // namespace platform
