// What text given as an address means, and the search page that words go to.
#include "typed_text.h"

#include <gtest/gtest.h>

#include <string>

using platform::TypedText;

TEST(ClassifyTypedText, TellsAddressesFromWordsAndWordsToLookUp) {
  struct Case {
    std::string text;
    TypedText kind;
  } cases[] = {
      // Addresses keep the rules of completion: a scheme, a dot, a port, a slash, a path.
      {"example.com", TypedText::Address},
      {"127.0.0.1:8740/", TypedText::Address},
      {"localhost:3000", TypedText::Address},
      {"router/", TypedText::Address},
      {"printer.local", TypedText::Address},
      {"news.", TypedText::Address},
      {"[::1]:8080/", TypedText::Address},
      {"/tmp/a b.html", TypedText::Address},
      {"./page", TypedText::Address},
      {"about:blank", TypedText::Address},
      {"file:///dev/zero", TypedText::Address},
      {"javascript:alert(1 + 2)", TypedText::Address},
      {"http://a b", TypedText::Address},  // an address, though not a valid one
      {"mailto:a@b", TypedText::Address},
      {"note:", TypedText::Address},
      {"", TypedText::Address},
      // Blanks, and what follows a colon as in a sentence, make words.
      {"python tutorial", TypedText::Words},
      {"how to use example.com", TypedText::Words},
      {"note: buy milk", TypedText::Words},
      {"a\tb", TypedText::Words},
      // One word that cannot name a host is words too; a number would be read as an address.
      {"c++", TypedText::Words},
      {"what?", TypedText::Words},
      {"a@b", TypedText::Words},
      {"50%", TypedText::Words},
      {"2024", TypedText::Words},
      {"0x7f000001", TypedText::Words},
      // One word that can name a host is one only if the resolver finds it.
      {"news", TypedText::HostOrWords},
      {"localhost", TypedText::HostOrWords},
      {"my-router", TypedText::HostOrWords},
      {"web2", TypedText::HostOrWords},
      {"0xbeer", TypedText::HostOrWords},
      {"b\xc3\xbc"
       "cher",
       TypedText::HostOrWords},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ClassifyTypedText(c.text), c.kind) << c.text;
}

TEST(SearchAddressFor, PutsTheEscapedWordsForEveryPlaceholder) {
  struct Case {
    const char* searchAddress;
    const char* words;
    const char* address;
  } cases[] = {
      {platform::kDefaultSearchAddress, "python tutorial", "https://duckduckgo.com/?q=python%20tutorial"},
      {"https://s.example/?q=%s", "a&b=c#d?e/f+g%h", "https://s.example/?q=a%26b%3Dc%23d%3Fe%2Ff%2Bg%25h"},
      {"https://s.example/?q=%s", "caf\xc3\xa9", "https://s.example/?q=caf%C3%A9"},
      {"http://s.example/%s/?again=%s", "x y", "http://s.example/x%20y/?again=x%20y"},
      {"https://s.example/?q=%s", "%s", "https://s.example/?q=%25s"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SearchAddressFor(c.searchAddress, c.words), c.address) << c.words;
}

TEST(IsUsableSearchAddress, TakesAWebAddressWithAPlaceForTheWords) {
  struct Case {
    const char* searchAddress;
    bool usable;
  } cases[] = {
      {platform::kDefaultSearchAddress, true},
      {"http://127.0.0.1:8080/search?q=%s", true},
      {"HTTPS://search.example/%s", true},
      {"https://search.example/?q=", false},  // no place for the words
      {"https://search.example/?q=%S", false},
      {"ftp://search.example/?q=%s", false},
      {"file:///tmp/search?q=%s", false},
      {"javascript:alert('%s')", false},
      {"search.example/?q=%s", false},
      {"https:///?q=%s", false},
      {"https://a b/?q=%s", false},
      {"%s", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsUsableSearchAddress(c.searchAddress), c.usable) << c.searchAddress;
}
