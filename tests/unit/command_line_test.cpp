/*
 * Checks how the program's arguments are turned into one quoted command line and into the course
 * the program takes. BuildCommandLine quotes words so that a bare switch can be told from the same
 * text inside an argument, and FindNextSwitch steps to the text after a separator.
 * ParseCommandLine picks the course, the registration switch, the first address and, for a bad
 * switch, the error text.
 */
#include "command_line.h"

#include <gtest/gtest.h>

// The result points into the given text, just past whichever separator comes first: in "a/b-c"
// that is the slash, though the dash is listed first in the set. A separator at the very end gives
// an empty string, not null, so null means only that there was no separator or no text.
TEST(FindNextSwitch, ReturnsThePositionAfterTheFirstSeparator) {
  struct Case {
    const char* text;
    const char* expected;  // the rest after the separator, or null
  } cases[] = {
      {"", nullptr}, {"abc", nullptr}, {"-x", "x"}, {"a/b-c", "b-c"}, {"\"/RegServer\"", "RegServer\""}, {"/", ""},
  };
  for (const Case& c : cases) {
    const char* found = FindNextSwitch(c.text, "-/");
    // A found position is compared by its characters, as its address differs from that of the
    // expected literal; null needs the plain comparison.
    if (!c.expected)
      EXPECT_EQ(found, nullptr) << c.text;
    else
      EXPECT_STREQ(found, c.expected) << c.text;
  }
  EXPECT_EQ(FindNextSwitch(nullptr, "-/"), nullptr);
}

// The program's path is quoted even though it begins with a slash. A later word stays bare only
// when it looks like a switch and has no blank in it, and quotes inside an argument get a
// backslash.
TEST(CommandLine, RebuiltLineQuotesEverythingButBareSwitchWords) {
  EXPECT_EQ(BuildCommandLine({"/usr/bin/quorvane", "/RegServer"}), "\"/usr/bin/quorvane\" /RegServer");
  EXPECT_EQ(BuildCommandLine({"/p", "http://x/a b", "-x"}), "\"/p\" \"http://x/a b\" -x");
  EXPECT_EQ(BuildCommandLine({"/p", "say \"hi\""}), "\"/p\" \"say \\\"hi\\\"\"");
  // Left bare, this single argument would read as the switch followed by a word "x".
  EXPECT_EQ(BuildCommandLine({"/p", "/RegServer x"}), "\"/p\" \"/RegServer x\"");
}

// The rules have an order. A word asking for the served-only course wins wherever it stands, even
// after --help or an address. A registration switch counts only as the last word, in any case of
// letters. The help and version words count only as the first argument and exactly as spelled.
// What remains is judged by the first argument alone: a leading dash makes it a bad switch,
// anything else is the address.
TEST(CommandLine, ChoosesTheCourse) {
  struct Case {
    std::vector<std::string> argv;
    Course course;
    RegistrationSwitch registration;
    std::string initialURL;
  } cases[] = {
      {{"/p"}, Course::Interactive, RegistrationSwitch::None, ""},
      {{"/p", ""}, Course::Interactive, RegistrationSwitch::None, ""},
      {{"/p", "http://a/"}, Course::Interactive, RegistrationSwitch::None, "http://a/"},
      {{"/p", "http://a/", "second"}, Course::Interactive, RegistrationSwitch::None, "http://a/"},
      {{"/p", "/unknownswitch"}, Course::Interactive, RegistrationSwitch::None, "/unknownswitch"},
      {{"/p", "/RegServer"}, Course::Registration, RegistrationSwitch::RegServer, ""},
      {{"/p", "-regserver"}, Course::Registration, RegistrationSwitch::RegServer, ""},
      {{"/p", "-unregserver"}, Course::Registration, RegistrationSwitch::UnregServer, ""},
      {{"/p", "/UNREGSERVER"}, Course::Registration, RegistrationSwitch::UnregServer, ""},
      {{"/p", "/x", "/RegServer"}, Course::Registration, RegistrationSwitch::RegServer, ""},
      // Not the last word, or not a bare word: an ordinary first argument.
      {{"/p", "/RegServer", "x"}, Course::Interactive, RegistrationSwitch::None, "/RegServer"},
      {{"/p", "/RegServer x"}, Course::Interactive, RegistrationSwitch::None, "/RegServer x"},
      // A URL is never a switch, whatever its end.
      {{"/p", "http://host/RegServer"}, Course::Interactive, RegistrationSwitch::None, "http://host/RegServer"},
      {{"/p", "http://host/a-UnregServer"}, Course::Interactive, RegistrationSwitch::None, "http://host/a-UnregServer"},
      {{"/p", "-Embedding"}, Course::ServedOnly, RegistrationSwitch::None, ""},
      {{"/p", "/automation"}, Course::ServedOnly, RegistrationSwitch::None, ""},
      {{"/p", "http://a/", "-Embedding"}, Course::ServedOnly, RegistrationSwitch::None, ""},
      {{"/p", "-Embedding", "http://a/"}, Course::ServedOnly, RegistrationSwitch::None, ""},
      // Exactly these words ask for a text.
      {{"/p", "--help"}, Course::Help, RegistrationSwitch::None, ""},
      {{"/p", "-h"}, Course::Help, RegistrationSwitch::None, ""},
      {{"/p", "--version", "x"}, Course::Version, RegistrationSwitch::None, ""},
      {{"/p", "x", "--help"}, Course::Interactive, RegistrationSwitch::None, "x"},
      {{"/p", "--help", "-Embedding"}, Course::ServedOnly, RegistrationSwitch::None, ""},
      // Any other first argument with a dash is a switch the program does not know, never an
      // address; "/" begins a path.
      {{"/p", "--HELP"}, Course::BadSwitch, RegistrationSwitch::None, ""},
      {{"/p", "-H"}, Course::BadSwitch, RegistrationSwitch::None, ""},
      {{"/p", "-x", "http://a/"}, Course::BadSwitch, RegistrationSwitch::None, ""},
      {{"/p", "-"}, Course::BadSwitch, RegistrationSwitch::None, ""},
      {{"/p", "-RegServer", "x"}, Course::BadSwitch, RegistrationSwitch::None, ""},
      {{"/p", "/h"}, Course::Interactive, RegistrationSwitch::None, "/h"},
      {{"/p", "http://a/", "-x"}, Course::Interactive, RegistrationSwitch::None, "http://a/"},
  };
  for (const Case& c : cases) {
    CommandLineInfo info = ParseCommandLine(c.argv);
    std::string line = BuildCommandLine(c.argv);
    EXPECT_EQ(info.course, c.course) << line;
    EXPECT_EQ(info.registration, c.registration) << line;
    EXPECT_EQ(info.initialURL, c.initialURL) << line;
    // Both sides are truth values, so this checks two things: a bad switch has an error text, and
    // no other course has one.
    EXPECT_EQ(info.switchError.empty(), c.course != Course::BadSwitch) << line;
  }
}

// A known switch in the wrong place is told apart from an unknown one, and the message repeats the
// word as it was typed.
TEST(CommandLine, SaysWhatIsWrongWithASwitch) {
  EXPECT_EQ(ParseCommandLine({"/p", "-x"}).switchError, "unknown switch -x");
  EXPECT_EQ(ParseCommandLine({"/p", "-unregserver", "x"}).switchError, "-unregserver must be the last argument");
}
