// A page's strings to and from the JSON string literals that scripts exchange with the program:
// every code unit survives, U+0000 and lone surrogates included, and nothing else passes for one.
#include "page_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

// The WTF-8 of U+D800 and U+DC00, surrogates without their pair.
const std::string kLead = "\xed\xa0\x80";
const std::string kTrail = "\xed\xb0\x80";
const std::string kEmoji = "\xf0\x9f\x98\x80";  // U+1F600

}  // namespace

// Each literal as JSON.stringify writes it (or as JSON may spell it), and the text it stands for.
TEST(PageText, LiteralsAreReadAsTheStringsTheySpell) {
  struct Case {
    std::string json;
    std::string text;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("a\u0000b")", "a\0b"s},
      {R"("k\u0000x")", "k\0x"s},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00C9")", "\xc3\xa9\xc3\x89"},
      {"\"\xc3\xa9" + kEmoji + "\"", "\xc3\xa9" + kEmoji},
      {R"("\ud83d\ude00")", kEmoji},  // a pair spelt out is one character
      {R"("\ud800")", kLead},
      {R"("x\udc00y")", "x" + kTrail + "y"},
      {R"("\udc00\ud800")", kTrail + kLead},  // the wrong way round: two lone surrogates
      {R"("\ud800\u0041")", kLead + "A"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> text = page_text::FromJson(c.json);
    ASSERT_TRUE(text) << c.json;
    EXPECT_EQ(*text, c.text) << c.json;
  }
}

TEST(PageText, WhatIsNotOneLiteralIsRefused) {
  for (const std::string& json : {""s, "\""s, "plain"s, R"("open)"s, R"("a"b")"s, R"("a\")"s, R"("\x")"s, R"("\u12")"s,
                                  R"("\u12g4")"s, "\"a\nb\""s, "\"a\0b\""s, R"("a" )"s, R"(["a"])"s})
    EXPECT_FALSE(page_text::FromJson(json)) << json;
}

// Each text as a literal in valid UTF-8 that script source and GVariant strings can carry.
TEST(PageText, TextsAreWrittenAsLiteralsScriptsReadBack) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\0b"s, R"("a\u0000b")"},
      {"quote \" and \\", R"("quote \" and \\")"},
      {"line\nbreak\x1f", R"("line\u000abreak\u001f")"},
      {"\xc3\xa9" + kEmoji, "\"\xc3\xa9" + kEmoji + "\""},
      {kLead + "x" + kTrail, R"("\ud800x\udc00")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"\xff", R"("\ufffd")"},                                // not WTF-8
      {"\xc0\x80", R"("\ufffd\ufffd")"},                      // an overlong U+0000
      {"\xe2\x82", R"("\ufffd\ufffd")"},                      // cut short
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(page_text::ToJson(c.text), c.json) << c.json;
}

TEST(PageText, EveryStringOfAPageSurvivesTheRoundTrip) {
  for (const std::string& text : {""s, "k"s, "k\0x"s, "\0"s, kLead, kTrail, kTrail + kLead, kEmoji, "\x7f\t\r"s,
                                  "\xe2\x80\xa8"s, std::string(1000, '\0')}) {
    std::optional<std::string> back = page_text::FromJson(page_text::ToJson(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
  }
}
