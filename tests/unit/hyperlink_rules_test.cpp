// The hyperlink control's pure rules: fitting to the text, the fallback command that hands a
// target to the web browser, and the texts of the open errors.
#include "hyperlink_rules.h"

#include <gtest/gtest.h>

using platform::Rect;
using platform::TextAlign;

TEST(HyperLinkFitToText, KeepsTheEdgeOrCentreTheAlignmentNames) {
  struct Case {
    const char* what;
    Rect window;
    int borderWidth, borderHeight, textWidth, textHeight;
    TextAlign align;
    bool centerVertically;
    Rect fitted;
  } cases[] = {
      {"left keeps the left edge", {10, 20, 100, 16}, 0, 0, 40, 12, TextAlign::Left, false, {10, 20, 40, 12}},
      {"right keeps the right edge", {10, 20, 100, 16}, 0, 0, 40, 12, TextAlign::Right, false, {70, 20, 40, 12}},
      {"centre keeps the centre", {10, 20, 100, 16}, 0, 0, 40, 12, TextAlign::Center, false, {40, 20, 40, 12}},
      {"odd difference halves downwards", {0, 0, 101, 16}, 0, 0, 40, 12, TextAlign::Center, false, {30, 0, 41, 12}},
      {"vertical centre keeps the middle", {0, 10, 50, 30}, 0, 0, 40, 12, TextAlign::Left, true, {0, 19, 40, 12}},
      {"border is added", {0, 0, 100, 30}, 4, 2, 40, 12, TextAlign::Left, false, {0, 0, 44, 14}},
      {"text wider than the window widens it",
       {10, 0, 20, 12},
       0,
       0,
       40,
       12,
       TextAlign::Right,
       false,
       {-10, 0, 40, 12}},
      {"centred wider text grows both ways", {10, 0, 20, 12}, 0, 0, 40, 12, TextAlign::Center, false, {0, 0, 40, 12}},
      {"taller text grows around the middle", {0, 10, 40, 8}, 0, 0, 40, 13, TextAlign::Left, true, {0, 8, 40, 12}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hyperlink::FitToText(c.window, c.borderWidth, c.borderHeight, c.textWidth, c.textHeight, c.align,
                                   c.centerVertically),
              c.fitted)
        << c.what;
}

TEST(HyperLinkFallbackCommand, CutsAtTheFirstPlaceholderAndAddsTheTargetAsOneArgument) {
  const std::string target = "https://example.com/a b?x=1&y=\"2\";$(rm -rf ~) %u";
  using Args = std::vector<std::string>;
  struct Case {
    const char* command;
    Args argv;
  } cases[] = {
      {"browser %u", {"browser", target}},
      {"browser %U", {"browser", target}},
      {"browser %f", {"browser", target}},
      {"browser %F", {"browser", target}},
      {"browser %1", {"browser", target}},
      {"browser \"%1\"", {"browser", target}},
      {"browser \"%u\" --after", {"browser", target}},
      {"browser '%U'", {"browser", target}},
      {"browser --new-window %u --extra %f", {"browser", "--new-window", target}},
      {"browser", {"browser", target}},
      {"browser --private", {"browser", "--private", target}},
      {"\"/opt/my browser/run\" -a %u", {"/opt/my browser/run", "-a", target}},
      {"browser --name=%%u %u", {"browser", "--name=%u", target}},
      {"browser %i %c %u", {"browser", target}},
      {"%u", {}},
      {"", {}},
      {"browser \"unclosed %u", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(hyperlink::FallbackCommand(c.command, target), c.argv) << c.command;
}

TEST(HyperLinkErrorText, NamesEachKnownCodeAndNumbersTheRest) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "The operating system is out\nof memory or resources."},
      {2, "The specified file was not found."},
      {3, "The specified path was not found."},
      {5, "The operating system denied\naccess to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
      {26, "A sharing violation occurred. "},
      {27, "The filename association is\nincomplete or invalid."},
      {28, "The DDE transaction could not\nbe completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
      {31, "There is no application associated\nwith the given filename extension."},
      {32, "The specified dynamic-link library was not found."},
      {4, "Unknown Error (4) occurred."},
      {1, "Unknown Error (1) occurred."},
      {33, "Unknown Error (33) occurred."},
      {-5, "Unknown Error (-5) occurred."},
  };
  for (const Case& c : cases) EXPECT_EQ(hyperlink::ErrorText(c.code), c.text) << c.code;
}

TEST(HyperLinkErrorCode, MapsEachLaunchFailureToItsCode) {
  using platform::LaunchFailure;
  struct Case {
    LaunchFailure failure;
    int code;
  } cases[] = {
      {LaunchFailure::NoHandler, 31},  {LaunchFailure::NotFound, 2},       {LaunchFailure::AccessDenied, 5},
      {LaunchFailure::OutOfMemory, 8}, {LaunchFailure::NotExecutable, 11}, {LaunchFailure::Other, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hyperlink::ErrorCodeOf(c.failure), c.code);
    EXPECT_FALSE(hyperlink::Succeeded(c.code));
  }
  EXPECT_TRUE(hyperlink::Succeeded(hyperlink::ErrorCodeOf(LaunchFailure::None)));
}
