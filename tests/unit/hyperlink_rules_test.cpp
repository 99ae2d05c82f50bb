// The hyperlink control's pure rules: the fallback command that hands a target to the web
// browser, and the texts of the open errors.
#include "hyperlink_rules.h"

#include <gtest/gtest.h>

// Quotes group words and are dropped, %% becomes a plain %, and the target takes the place of the
// first placeholder while the rest of the command is lost: browser --new-window %u --extra %f
// gives browser, --new-window and the target. A command without a placeholder gets the target at
// its end.
TEST(HyperLinkFallbackCommand, CutsAtTheFirstPlaceholderAndAddsTheTargetAsOneArgument) {
  // The spaces, quotes, shell characters and closing %u would split or change the target if it
  // were pasted into the command before splitting, so it must come back unchanged as one element.
  const std::string target = "https://example.com/a b?x=1&y=\"2\";$(rm -rf ~) %u";
  using Args = std::vector<std::string>;
  struct Case {
    const char* command;
    // Empty when there is nothing to run: no program stands before the placeholder, the command is
    // empty, or a quote is left open.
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

TEST(HyperLinkErrorText, NamesEachKindOfFailure) {
  using platform::LaunchFailure;
  struct Case {
    LaunchFailure failure;
    const char* text;
  } cases[] = {
      {LaunchFailure::NoHandler, "There is no application associated\nwith the given filename extension."},
      {LaunchFailure::NotFound, "The specified file was not found."},
      {LaunchFailure::AccessDenied, "The operating system denied\naccess to the specified file."},
      {LaunchFailure::OutOfMemory, "There was not enough memory to complete the operation."},
      {LaunchFailure::NotExecutable, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
      {LaunchFailure::Other, "Unknown Error (1) occurred."},
  };
  for (const Case& c : cases) EXPECT_EQ(hyperlink::ErrorText(c.failure), c.text) << static_cast<int>(c.failure);
}
