/*
 * Redirects HOME and the XDG folders of the running process into one temporary folder, made on the
 * first call, and offers small file helpers. UsePrivateHome has to run before anything in the
 * process asks GLib for those folders, because GLib remembers its first answer.
 */
#include "test_home.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>

namespace {
std::string g_home;
}

std::string UsePrivateHome() {
  if (!g_home.empty()) return g_home;
  gchar* folder = g_dir_make_tmp("quorvane-test-XXXXXX", nullptr);
  g_home = folder;
  g_free(folder);
  setenv("HOME", g_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_home + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_home + "/runtime").c_str(), 1);
  g_mkdir_with_parents((g_home + "/runtime").c_str(), 0700);
  return g_home;
}

std::string MakeTempFolder(const std::string& prefix) {
  std::string templ = UsePrivateHome() + "/" + prefix + "-XXXXXX";
  // g_mkdtemp fills in the X letters within templ itself, so templ is then the real path; "" means
  // it failed.
  return g_mkdtemp(templ.data()) ? templ : "";
}

void WriteTextFile(const std::string& path, const std::string& text) {
  gchar* folder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  g_file_set_contents(path.c_str(), text.data(), text.size(), nullptr);
}

std::string ReadTextFile(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return "";
  std::string text(contents, length);
  g_free(contents);
  return text;
}
