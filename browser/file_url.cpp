#include "file_url.h"

#include <glib.h>

#include "address.h"

std::string FileUrlFromPath(const std::string& path) {
  std::string url = "file://";
  for (char c : path) {
    switch (c) {
      case '%': url += "%25"; break;
      case '#': url += "%23"; break;
      case '?': url += "%3F"; break;
      default: url += c;
    }
  }
  return url;
}

std::string ExistingFileUrl(const std::string& text, const std::string& folder) {
  if (text.empty() || platform::HasScheme(text)) return "";
  gchar* path = g_canonicalize_filename(text.c_str(), folder.empty() ? nullptr : folder.c_str());
  std::string url = g_file_test(path, G_FILE_TEST_IS_REGULAR) ? FileUrlFromPath(path) : "";
  g_free(path);
  return url;
}
