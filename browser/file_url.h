// The URL of a local file, from File > Open, the command line or the address field.
#pragma once

#include <string>

#include "address.h"

// How a path becomes a URL, the same on every road a path takes.
using platform::FileUrlFromPath;

// The file URL of text when, without a scheme, it names an existing file other than a folder,
// relative to folder or absolute ("page2.html", "docs/a b.html", "/tmp/x.html"); "" when it names
// none, so that the text is taken as a web address or words.
std::string ExistingFileUrl(const std::string& text, const std::string& folder);
