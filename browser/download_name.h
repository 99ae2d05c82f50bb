// The names downloaded files get: what a server or a page suggests made safe to use as one file
// name in the download folder, and the numbered names that keep an existing file untouched. Pure
// logic, so a table of cases tests it.
#pragma once

#include <cstddef>
#include <string>

// The longest file name, in bytes, that the usual file systems take.
constexpr std::size_t kMaxFileNameBytes = 255;

// A file name from a suggested one: only its last path component, valid UTF-8, no control
// characters, no leading dot or blank (a page must not plant hidden files), at most maxBytes
// bytes with the extension kept; fallback ("download") when nothing is left.
std::string SanitiseDownloadName(const std::string& suggested, std::size_t maxBytes = kMaxFileNameBytes,
                                 const std::string& fallback = "download");

// "name (number).ext" for "name.ext" (number 0 gives the name itself), shortened within maxBytes
// on a character boundary so that the extension survives.
std::string NumberedName(const std::string& name, int number, std::size_t maxBytes = kMaxFileNameBytes);

// Whether a Content-Disposition header value asks for the body to be saved, not shown.
bool IsAttachment(const std::string& contentDisposition);
