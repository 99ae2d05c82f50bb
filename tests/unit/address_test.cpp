// Which addresses the web control refuses, and what the user is told when it does.
#include "address.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(accented, "The address is not valid:\n" + std::string(999, 'a') + "\xc3\xa9\u2026");
  EXPECT_EQ(platform::InvalidAddressMessage("http://\xff/"), "The address is not valid:\nhttp://\ufffd/");
}

TEST(SameResource, MatchesTheEnginesSpellingOfAnAddress) {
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
