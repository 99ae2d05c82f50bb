#include "file_url.h"

#include <glib.h>

#include "address.h"

std::string ExistingFileUrl(const std::string& text, const std::string& folder) {
  if (text.empty() || platform::HasScheme(text)) return "";
  gchar* path = g_canonicalize_filename(text.c_str(), folder.empty() ? nullptr : folder.c_str());
  std::string url = g_file_test(path, G_FILE_TEST_IS_REGULAR) ? FileUrlFromPath(path) : "";
  g_free(path);
  return url;
}
