#include "file_url.h"

#include <glib.h>

#include "address.h"

std::string ExistingFileUrl(const std::string& text, const std::string& folder) {
  if (text.empty() || platform::HasScheme(text)) return "";
  g_autofree gchar* path = g_canonicalize_filename(text.c_str(), folder.empty() ? nullptr : folder.c_str());
  // A device, a FIFO or a socket is the file meant too, which the control refuses by its kind;
  // looked at with stat alone, never opened.
  bool file = g_file_test(path, G_FILE_TEST_EXISTS) && !g_file_test(path, G_FILE_TEST_IS_DIR);
  return file ? FileUrlFromPath(path) : "";
}
