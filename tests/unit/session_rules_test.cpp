// The orders of cookie changes across instances and the framing of peer messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "cookie_state.h"
#include "peer_frame.h"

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

TEST(CookieEntriesTest, EntriesSurviveTheWire) {
  std::vector<CookieEntry> entries{
      {kSid, CookieValue{"v\xC3\xA4lue; with=signs", 1900000000, true, true, 2}, {7, "inst"}},
      {kTheme, std::nullopt, {1, ""}},
      {{"", "", ""}, CookieValue{}, {}},
  };
  EXPECT_EQ(session::DecodeEntries(session::EncodeEntries(entries)), entries);
  EXPECT_EQ(session::DecodeEntries(session::EncodeEntries({})), std::vector<CookieEntry>{});
}

TEST(CookieEntriesTest, BytesThatAreNotEntriesAreRefusedWhole) {
  std::string good = session::EncodeEntries({{kSid, Value("v"), {1, "a"}}});
  for (const std::string& bad : {std::string("\x01\x02\x03"), good.substr(0, good.size() - 1), good + "x"})
    EXPECT_EQ(session::DecodeEntries(bad), std::nullopt) << bad.size();
}

TEST(FrameReaderTest, MessagesArriveWholeHoweverTheStreamCutsThem) {
  std::string stream = session::EncodeFrame("cookies", "payload") + session::EncodeFrame("", "") +
                       session::EncodeFrame("k", std::string(70000, 'x'));
  for (size_t piece : {size_t(1), size_t(3), size_t(8), size_t(4096), stream.size()}) {
    session::FrameReader reader;
    std::vector<std::pair<std::string, std::string>> messages;
    for (size_t at = 0; at < stream.size(); at += piece) {
      auto more = reader.Feed(stream.data() + at, std::min(piece, stream.size() - at));
      messages.insert(messages.end(), more.begin(), more.end());
    }
    ASSERT_EQ(messages.size(), 3u) << piece;
    EXPECT_EQ(messages[0], std::make_pair(std::string("cookies"), std::string("payload")));
    EXPECT_EQ(messages[1], std::make_pair(std::string(), std::string()));
    EXPECT_EQ(messages[2].second.size(), 70000u);
    EXPECT_FALSE(reader.Broken());
  }
}

TEST(FrameReaderTest, ALengthBeyondTheLimitBreaksTheReader) {
  session::FrameReader reader;
  std::string huge("\xff\xff\xff\xff", 4);
  EXPECT_TRUE(reader.Feed(huge.data(), huge.size()).empty());
  EXPECT_TRUE(reader.Broken());
  std::string good = session::EncodeFrame("k", "p");
  EXPECT_TRUE(reader.Feed(good.data(), good.size()).empty());
}

}  // namespace
