// The orders of cookie changes across instances, and the values of the session interface.
#include <gtest/gtest.h>

#include <algorithm>

#include "cookie_state.h"
#include "session_wire.h"

namespace {

using session::ChangeClock;
using session::CookieEntry;
using session::CookieJar;
using session::CookieKey;
using session::CookieTable;
using session::CookieValue;

const CookieKey kSid{"sid", "example.com", "/"};
const CookieKey kTheme{"theme", ".example.com", "/app"};

CookieValue Value(const std::string& text, int64_t expires = -1) { return CookieValue{text, expires}; }

TEST(CookieTableTest, TheFirstLookRecordsAndLaterOnesReportChanges) {
  CookieTable table("a");
  EXPECT_EQ(table.Observe({{kSid, Value("1")}}), std::vector<CookieEntry>{});
  // Set, changed, and the same again.
  EXPECT_EQ(table.Observe({{kSid, Value("1")}, {kTheme, Value("dark")}}),
            (std::vector<CookieEntry>{{kTheme, Value("dark"), {1, "a"}}}));
  EXPECT_EQ(table.Observe({{kSid, Value("2")}, {kTheme, Value("dark")}}),
            (std::vector<CookieEntry>{{kSid, Value("2"), {1, "a"}}}));
  EXPECT_EQ(table.Observe({{kSid, Value("2")}, {kTheme, Value("dark")}}), std::vector<CookieEntry>{});
  // A new expiry is a change; a cookie gone is a deletion, reported once.
  EXPECT_EQ(table.Observe({{kSid, Value("2", 99)}, {kTheme, Value("dark")}}),
            (std::vector<CookieEntry>{{kSid, Value("2", 99), {2, "a"}}}));
  EXPECT_EQ(table.Observe({{kTheme, Value("dark")}}), (std::vector<CookieEntry>{{kSid, std::nullopt, {3, "a"}}}));
  EXPECT_EQ(table.Observe({{kTheme, Value("dark")}}), std::vector<CookieEntry>{});
}

TEST(CookieTableTest, AChangeAppliesOnlyWhenItIsNewer) {
  struct Case {
    ChangeClock known;
    ChangeClock incoming;
    bool applies;
  };
  const Case cases[] = {
      {{1, "a"}, {2, "a"}, true},  {{1, "a"}, {1, "b"}, true}, {{1, "b"}, {1, "a"}, false}, {{2, "a"}, {1, "z"}, false},
      {{1, "a"}, {1, "a"}, false}, {{0, ""}, {0, "a"}, true},  {{5, "b"}, {6, ""}, true},
  };
  for (const Case& c : cases) {
    CookieTable table("x");
    ASSERT_TRUE(table.Merge({kSid, Value("known"), c.known}));
    EXPECT_EQ(table.Merge({kSid, Value("incoming"), c.incoming}), c.applies)
        << c.known.counter << c.known.instance << " vs " << c.incoming.counter << c.incoming.instance;
    EXPECT_EQ(table.All().front().value->value, c.applies ? "incoming" : "known");
  }
  // A cookie unknown here is taken whatever its clock, a deletion included.
  CookieTable table("x");
  EXPECT_TRUE(table.Merge({kTheme, std::nullopt, {0, ""}}));
}

// Two instances change one cookie at once and then each take the other's change, in either
// order: both end with the same value, and a later look reports nothing new.
TEST(CookieTableTest, ConcurrentChangesConvergeInEveryOrder) {
  for (bool redFirst : {true, false}) {
    CookieTable red("red"), blue("blue");
    red.Observe({{kSid, Value("start")}});
    blue.Observe({{kSid, Value("start")}});
    auto fromRed = red.Observe({{kSid, Value("red")}});
    auto fromBlue = blue.Observe({{kSid, Value("blue")}});
    ASSERT_EQ(fromRed.size(), 1u);
    ASSERT_EQ(fromBlue.size(), 1u);
    if (redFirst) {
      blue.Merge(fromRed[0]);
      red.Merge(fromBlue[0]);
    } else {
      red.Merge(fromBlue[0]);
      blue.Merge(fromRed[0]);
    }
    EXPECT_EQ(red.All(), blue.All());
    std::string agreed = red.All().front().value->value;
    EXPECT_EQ(red.Observe({{kSid, Value(agreed)}}), std::vector<CookieEntry>{});
    EXPECT_EQ(blue.Observe({{kSid, Value(agreed)}}), std::vector<CookieEntry>{});
  }
}

std::optional<std::vector<CookieEntry>> RoundTrip(const std::vector<CookieEntry>& entries) {
  g_autoptr(GVariant) list = g_variant_ref_sink(session::CookieListValue(entries));
  return session::CookieListOf(list);
}

TEST(CookieEntriesTest, EntriesSurviveTheWire) {
  std::vector<CookieEntry> entries{
      {kSid, CookieValue{"v\xC3\xA4lue; with=signs", 1900000000, true, true, 2}, {7, "inst"}},
      {kTheme, std::nullopt, {1, ""}},
      {{"", "", ""}, CookieValue{}, {}},
      // The engine does not promise UTF-8 for a cookie's bytes.
      {{"n\xff", "example.com", "/p\xfe"}, CookieValue{std::string("\xff\0\x80", 3)}, {2, "i"}},
  };
  EXPECT_EQ(RoundTrip(entries), entries);
  EXPECT_EQ(RoundTrip({}), std::vector<CookieEntry>{});
}

TEST(CookieEntriesTest, ValuesOfAnotherTypeAreRefusedWhole) {
  for (const char* text : {"@a(sssbsxbbits) []", "[<1>]", "('sid', 'example.com')", "@as ['a']"}) {
    g_autoptr(GVariant) value = g_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(session::CookieListOf(value), std::nullopt) << text;
  }
  EXPECT_EQ(session::CookieListOf(nullptr), std::nullopt);
}

}  // namespace
