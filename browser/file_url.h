// The URL of a file chosen with File > Open.
#pragma once

#include <string>

// "file://" followed by the path, with only the characters escaped that would otherwise change
// the URL's meaning ("%", "#", "?"), so that a file named "a#b.htm" opens.
std::string FileUrlFromPath(const std::string& path);
