// The small text rules of the browser window: trimming the typed address, completing an address
// without a scheme, the URL of an opened file, and the setting's comparison.
#include <gtest/gtest.h>

#include "address.h"
#include "file_url.h"
#include "settings.h"
#include "trim.h"

TEST(TrimWhiteSpace, RemovesTheSixBlanksAtBothEndsOnly) {
  EXPECT_EQ(TrimWhiteSpace("  http://a/ b \t"), "http://a/ b");
  EXPECT_EQ(TrimWhiteSpace("\n\v\f\r x\r\n"), "x");
  EXPECT_EQ(TrimWhiteSpace(" \t\n "), "");
  EXPECT_EQ(TrimWhiteSpace(""), "");
  EXPECT_EQ(TrimWhiteSpace("\xc2\xa0x"), "\xc2\xa0x");  // a no-break space is not one of them
}

TEST(CompleteAddress, AddsWhatABrowserWould) {
  struct Case {
    const char* typed;
    const char* completed;
  } cases[] = {
      {"example.com", "https://example.com"},
      {"example.com/a?b#c", "https://example.com/a?b#c"},
      {"localhost:8080", "https://localhost:8080"},
      {"localhost:8080/x", "https://localhost:8080/x"},
      {"127.0.0.1:5/x", "https://127.0.0.1:5/x"},
      {"/tmp/a b.html", "file:///tmp/a b.html"},
      {"http://example.com", "http://example.com"},
      {"HTTPS://x", "HTTPS://x"},
      {"about:blank", "about:blank"},
      {"mailto:a@b", "mailto:a@b"},
      {"file:///etc", "file:///etc"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::CompleteAddress(c.typed), c.completed) << c.typed;
}

TEST(FileUrlFromPath, EscapesOnlyWhatWouldChangeTheUrl) {
  EXPECT_EQ(FileUrlFromPath("/tmp/a b.htm"), "file:///tmp/a b.htm");
  EXPECT_EQ(FileUrlFromPath("/tmp/a#b.htm"), "file:///tmp/a%23b.htm");
  EXPECT_EQ(FileUrlFromPath("/tmp/50%?.htm"), "file:///tmp/50%25%3F.htm");
  EXPECT_EQ(FileUrlFromPath("/tmp/\xc3\xa9t\xc3\xa9.htm"), "file:///tmp/\xc3\xa9t\xc3\xa9.htm");
}

TEST(Setting, IsOnExactlyForTrueIgnoringCase) {
  for (const char* on : {"TRUE", "true", "True", "tRuE"}) EXPECT_TRUE(IsSettingOn(on)) << on;
  for (const char* off : {"FALSE", "", "1", "yes", " TRUE", "TRUE ", "TRUEX"}) EXPECT_FALSE(IsSettingOn(off)) << off;
}
