// The small text rules of the browser window: trimming the typed address, completing an address
// without a scheme (and the address to fall back to), a typed file name, the URL of an opened
// file, and the setting's comparison.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "address.h"
#include "file_url.h"
#include "settings.h"
#include "trim.h"

// The six are space, tab, line feed, vertical tab, form feed and carriage return. Blanks inside
// the text stay, and a text of blanks alone becomes empty.
TEST(TrimWhiteSpace, RemovesTheSixBlanksAtBothEndsOnly) {
  EXPECT_EQ(TrimWhiteSpace("  http://a/ b \t"), "http://a/ b");
  EXPECT_EQ(TrimWhiteSpace("\n\v\f\r x\r\n"), "x");
  EXPECT_EQ(TrimWhiteSpace(" \t\n "), "");
  EXPECT_EQ(TrimWhiteSpace(""), "");
  EXPECT_EQ(TrimWhiteSpace("\xc2\xa0x"), "\xc2\xa0x");  // a no-break space is not one of them
}

// A fallback exists only where https was added to the typed text. An address completed with http
// has nothing further to try, and a typed scheme is kept as it stands, capitals included.
TEST(CompleteAddress, AddsWhatABrowserWould) {
  struct Case {
    const char* typed;
    const char* completed;
    const char* fallback;  // tried when no https connection can be made
  } cases[] = {
      {"example.com", "https://example.com", "http://example.com"},
      {"example.com/a?b#c", "https://example.com/a?b#c", "http://example.com/a?b#c"},
      {"www.example.com:8443/x", "https://www.example.com:8443/x", "http://www.example.com:8443/x"},
      {"8.8.8.8", "https://8.8.8.8", "http://8.8.8.8"},
      {"[2001:db8::1]:80/", "https://[2001:db8::1]:80/", "http://[2001:db8::1]:80/"},
      // The user's own machine and network speak plain http.
      {"127.0.0.1:8740/", "http://127.0.0.1:8740/", ""},
      {"127.0.0.1:5/x", "http://127.0.0.1:5/x", ""},
      {"localhost:3000", "http://localhost:3000", ""},
      {"localhost:8080/x", "http://localhost:8080/x", ""},
      {"LOCALHOST", "http://LOCALHOST", ""},
      {"app.localhost/", "http://app.localhost/", ""},
      {"router/", "http://router/", ""},
      {"router", "http://router", ""},
      {"nas.local:5000", "http://nas.local:5000", ""},
      {"printer.local.", "http://printer.local.", ""},
      {"10.0.0.138", "http://10.0.0.138", ""},
      {"172.16.0.1/admin", "http://172.16.0.1/admin", ""},
      {"172.31.255.254", "http://172.31.255.254", ""},
      {"192.168.1.1", "http://192.168.1.1", ""},
      {"[::1]:8080/", "http://[::1]:8080/", ""},
      {"[fd12:3456::1]/", "http://[fd12:3456::1]/", ""},
      {"[fe80::1]", "http://[fe80::1]", ""},
      // Near the private ranges, but public.
      {"172.32.0.1", "https://172.32.0.1", "http://172.32.0.1"},
      {"192.169.1.1", "https://192.169.1.1", "http://192.169.1.1"},
      {"11.0.0.1", "https://11.0.0.1", "http://11.0.0.1"},
      {"local.example.com", "https://local.example.com", "http://local.example.com"},
      {"/tmp/a b.html", "file:///tmp/a b.html", ""},
      {"http://example.com", "http://example.com", ""},
      {"HTTPS://x", "HTTPS://x", ""},
      {"about:blank", "about:blank", ""},
      {"mailto:a@b", "mailto:a@b", ""},
      {"file:///etc", "file:///etc", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::CompleteAddress(c.typed), c.completed) << c.typed;
    EXPECT_EQ(platform::FallbackAddress(c.typed), c.fallback) << c.typed;
  }
}

TEST(ExistingFileUrl, NamesAFileRelativeToTheFolderOnly) {
  // GLib fills in the X's and returns a string the caller must free, hence the copy into base
  // before g_free.
  gchar* folder = g_dir_make_tmp("qv-files-XXXXXX", nullptr);
  ASSERT_TRUE(folder);
  std::string base = folder;
  g_free(folder);
  ASSERT_EQ(g_mkdir((base + "/docs").c_str(), 0700), 0);
  for (const char* name : {"/page2.html", "/docs/a b#1?.html", "/example.com"})
    ASSERT_TRUE(g_file_set_contents((base + name).c_str(), "x", 1, nullptr));
  // A plain open of a FIFO for reading waits for a writer, so a lookup that opened the file would
  // hang this test.
  ASSERT_EQ(mkfifo((base + "/fifo").c_str(), 0600), 0);
  // Relative names are resolved against base and "docs/.." is folded away, while an absolute path
  // is taken as it is. In the URL "#" becomes %23 and "?" becomes %3F, but the blank stays.
  struct Case {
    std::string typed;
    std::string url;
  } cases[] = {
      {"page2.html", "file://" + base + "/page2.html"},
      {"./page2.html", "file://" + base + "/page2.html"},
      {"docs/../page2.html", "file://" + base + "/page2.html"},
      {"docs/a b#1?.html", "file://" + base + "/docs/a b%231%3F.html"},
      {base + "/page2.html", "file://" + base + "/page2.html"},
      {"example.com", "file://" + base + "/example.com"},  // a file of that name wins
      {"page3.html", ""},
      {"fifo", "file://" + base + "/fifo"},  // named, to be refused by its kind
      {"docs", ""},                          // a folder is not a page
      {"docs/", ""},
      {"http://page2.html", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExistingFileUrl(c.typed, base), c.url) << c.typed;
  // The same name looked up from another folder finds nothing, so the folder passed in decides and
  // not the earlier result.
  EXPECT_EQ(ExistingFileUrl("page2.html", "/"), "");
  // The order matters: g_remove deletes a folder only when it is empty, so the files go first,
  // then docs, and last base itself through the empty name.
  for (const char* name : {"/page2.html", "/docs/a b#1?.html", "/example.com", "/fifo", "/docs", ""})
    g_remove((base + name).c_str());
}

// Left as they are, "#" would start a fragment, "?" a query and "%" an escape, and the URL would
// name another file. Blanks and UTF-8 bytes do not split the path and pass unchanged.
TEST(FileUrlFromPath, EscapesOnlyWhatWouldChangeTheUrl) {
  EXPECT_EQ(FileUrlFromPath("/tmp/a b.htm"), "file:///tmp/a b.htm");
  EXPECT_EQ(FileUrlFromPath("/tmp/a#b.htm"), "file:///tmp/a%23b.htm");
  EXPECT_EQ(FileUrlFromPath("/tmp/50%?.htm"), "file:///tmp/50%25%3F.htm");
  EXPECT_EQ(FileUrlFromPath("/tmp/\xc3\xa9t\xc3\xa9.htm"), "file:///tmp/\xc3\xa9t\xc3\xa9.htm");
}

// The whole text must match: a blank at either end or one letter more turns the setting off, and
// so do "1" and "yes".
TEST(Setting, IsOnExactlyForTrueIgnoringCase) {
  for (const char* on : {"TRUE", "true", "True", "tRuE"}) EXPECT_TRUE(IsSettingOn(on)) << on;
  for (const char* off : {"FALSE", "", "1", "yes", " TRUE", "TRUE ", "TRUEX"}) EXPECT_FALSE(IsSettingOn(off)) << off;
}
