// The URL of a file chosen with File > Open.
#pragma once

#include <string>

// "file://" followed by the path, with only the characters escaped that would otherwise change
// the URL's meaning ("%", "#", "?"), so that a file named "a#b.htm" opens.
std::string FileUrlFromPath(const std::string& path);

// The file URL of text when, without a scheme, it names an existing file, relative to folder or
// absolute ("page2.html", "docs/a b.html", "/tmp/x.html"); "" when it names none, so that the
// text is taken as a web address.
std::string ExistingFileUrl(const std::string& text, const std::string& folder);
