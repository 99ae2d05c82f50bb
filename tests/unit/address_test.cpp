// Which addresses the web control refuses, and what the user is told when it does.
#include "address.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

TEST(IsLoadableAddress, RefusesWhatNoPageCanBeLoadedFrom) {
  struct Case {
    std::string address;
    bool loadable;
  } cases[] = {
      {"http://example.com/", true},
      {"https://example.com/a b", true},  // a blank in the path is escaped by the engine
      {"http://[::1]:8080/", true},
      {"http://127.0.0.1:5/x?y#z", true},
      {"file:///tmp/a b.html", true},
      {"about:blank", true},
      {"quorvane://start/", true},
      {"mailto:a@b", true},
      {"http://\xc3\xa9t\xc3\xa9.fr/", true},
      {"http://[::1", false},
      {"http://a b", false},
      {"http://a b/c", false},
      {"http://" + std::string(253, 'a') + "/", true},
      {"http://" + std::string(254, 'a') + "/", false},  // longer than any name DNS can look up
      {"http://a<b/", false},
      {"http://a|b/", false},
      {"http://\xff/", false},  // not UTF-8
      {std::string("http://a/\0b", 11), false},
      {"http://a/" + std::string(platform::kMaxAddressLength - 9, 'x'), true},
      {"http://a/" + std::string(platform::kMaxAddressLength - 8, 'x'), false},
      {"http://" + std::string(1 << 20, 'a'), false},
  };
  // A failure prints 40 bytes of the address and its size, since one case is a megabyte long.
  for (const Case& c : cases)
    EXPECT_EQ(platform::IsLoadableAddress(c.address), c.loadable) << c.address.substr(0, 40) << " " << c.address.size();
}

TEST(InvalidAddressMessage, ShowsTheAddressAsGivenAndCutsALongOneShort) {
  EXPECT_EQ(platform::InvalidAddressMessage("http://[::1"), "The address is not valid:\nhttp://[::1");
  EXPECT_EQ(platform::InvalidAddressMessage("a b"), "The address is not valid:\na b");
  std::string shown = platform::InvalidAddressMessage("http://" + std::string(1 << 20, 'a'));
  EXPECT_EQ(shown, "The address is not valid:\nhttp://" + std::string(993, 'a') + "\u2026");
  // Cut between characters, never inside one; bytes that are not UTF-8 are shown replaced.
  std::string accented = platform::InvalidAddressMessage(std::string(999, 'a') + "\xc3\xa9\xc3\xa9");
  // The limit counts characters, not bytes: 999 "a" and one two-byte character make 1000
  // characters in 1001 bytes, so the first accented letter stays whole and the second gives way to
  // the ellipsis.
  EXPECT_EQ(accented, "The address is not valid:\n" + std::string(999, 'a') + "\xc3\xa9\u2026");
  EXPECT_EQ(platform::InvalidAddressMessage("http://\xff/"), "The address is not valid:\nhttp://\ufffd/");
}

// The answer depends on what the file system holds at the path, so the test makes a real file,
// fifo, link and socket in a folder of its own. A file that is missing is not refused here, and
// neither is a folder.
TEST(RefusalOf, RefusesScriptsAndFilesThatAreNoRegularFiles) {
  gchar* made = g_dir_make_tmp("qv-refusal-XXXXXX", nullptr);
  ASSERT_TRUE(made);
  std::string folder = made;
  g_free(made);
  ASSERT_TRUE(g_file_set_contents((folder + "/page.html").c_str(), "x", 1, nullptr));
  ASSERT_EQ(mkfifo((folder + "/a fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink((folder + "/a fifo").c_str(), (folder + "/link").c_str()), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un socketAddress{};
  socketAddress.sun_family = AF_UNIX;
  std::string socketPath = folder + "/socket";
  // The path must be shorter than sun_path, not just as long, because strcpy below also writes the
  // closing NUL.
  ASSERT_LT(socketPath.size(), sizeof socketAddress.sun_path);
  std::strcpy(socketAddress.sun_path, socketPath.c_str());
  // Binding is what creates the socket's entry in the folder. Nothing connects to it, so the test
  // needs no listen call.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress), 0);

  using platform::Refusal;
  struct Case {
    std::string address;
    Refusal refusal;
  } cases[] = {
      {"javascript:alert(1)", Refusal::Script},
      {"JavaScript:void(0)", Refusal::Script},
      {"file:///dev/zero", Refusal::Device},
      {"file:///dev/null?x#y", Refusal::Device},
      {"file://localhost/dev/zero", Refusal::Device},
      {"file://" + folder + "/a fifo", Refusal::Fifo},
      {"file://" + folder + "/a%20fifo", Refusal::Fifo},
      {"file://" + folder + "/link", Refusal::Fifo},  // where the link leads counts
      {"file://" + socketPath, Refusal::Socket},
      {"file://" + folder + "/page.html", Refusal::None},
      {"file://" + folder, Refusal::None},  // a folder, as before
      {"file://" + folder + "/missing.html", Refusal::None},
      {"https://example.com/", Refusal::None},
      {"http://a b", Refusal::NotAnAddress},
  };
  // The fifo is asked for both with a plain blank and with %20, so the path has to be unescaped
  // before the file is looked up; likewise "?x#y" after /dev/null must not count as part of the
  // file's name.
  for (const Case& c : cases) EXPECT_EQ(platform::RefusalOf(c.address), c.refusal) << c.address;

  close(listener);
  // The empty name stands for the folder itself and has to come last, as a folder can only be
  // removed once it is empty. Removing the link leaves its target alone.
  for (const char* name : {"/page.html", "/a fifo", "/link", "/socket", ""}) g_remove((folder + name).c_str());
}

// The fragment does not count, but the query, the scheme and a port other than the scheme's
// default do. Escapes are undone no more than once: "%2526" stands for the text "%26", while "%26"
// stands for "&", so the two addresses differ.
TEST(SameResource, MatchesTheEnginesSpellingOfAnAddress) {
  // One literal below is split before "cher" because a hex escape takes in every hex digit that
  // follows: unsplit, the "c" would become part of \xbc.
  struct Case {
    const char* given;
    const char* engine;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8/download?name*%3DUTF-8''a", "http://127.0.0.1:8/download?name*%3DUTF-8%27%27a", true},
      {"http://h/a b\"c", "http://h/a%20b%22c", true},
      {"http://h/?q=<x> y", "http://h/?q=%3Cx%3E%20y", true},
      {"http://h/\xc3\xa9t\xc3\xa9", "http://h/%C3%A9t%C3%A9", true},
      {"HTTP://Example.COM", "http://example.com/", true},
      {"http://b\xc3\xbc"
       "cher.example/",
       "http://xn--bcher-kva.example/", true},
      {"http://h:80/x", "http://h/x", true},
      {"https://h:443/x", "https://h/x", true},
      {"http://h/a/./b/../c", "http://h/a/c", true},
      {"http://h/x#part", "http://h/x", true},
      {"http://h/x", "http://h/y", false},
      {"http://h/x?q=1", "http://h/x?q=2", false},
      {"http://h/x", "https://h/x", false},
      {"http://h:8080/x", "http://h/x", false},
      {"http://h/a%2526", "http://h/a%26", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SameResource(c.given, c.engine), c.same) << c.given;
}

// An address with a host is named by the host alone, without port, path or query. One without a
// host, such as a file or about:blank, is given back whole.
TEST(SiteOf, NamesTheHostOrTheAddress) {
  EXPECT_EQ(platform::SiteOf("https://www.example.com:8443/a?b"), "www.example.com");
  EXPECT_EQ(platform::SiteOf("http://127.0.0.1:8080/"), "127.0.0.1");
  EXPECT_EQ(platform::SiteOf("file:///tmp/a.html"), "file:///tmp/a.html");
  EXPECT_EQ(platform::SiteOf("about:blank"), "about:blank");
}

// The host keeps the case it was written in, while the origin is in lower case and leaves out the
// scheme's default port: 443 goes from an https address, 8080 stays on an http one. An IPv6 host
// loses its brackets as a host and keeps them in the origin. Text that is no address comes back as
// its own host, and an address that is neither http nor https has an empty origin.
TEST(HostOfAndWebOrigin, ReadTheAddressAsTheEngineAndAPageDo) {
  struct Case {
    std::string address;
    std::string host;
    std::string origin;
  } cases[] = {
      {"https://Example.COM/a?b", "Example.COM", "https://example.com"},
      {"https://example.com:443/", "example.com", "https://example.com"},
      {"http://example.com:80/x", "example.com", "http://example.com"},
      {"http://127.0.0.1:8080/", "127.0.0.1", "http://127.0.0.1:8080"},
      {"http://[::1]:8080/", "::1", "http://[::1]:8080"},
      {"file:///tmp/a.html", "", ""},
      {"about:blank", "", ""},
      {"quorvane://start/", "start", ""},
      {"no address", "no address", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::HostOf(c.address), c.host) << c.address;
    EXPECT_EQ(platform::WebOrigin(c.address), c.origin) << c.address;
  }
}
