/*
 * Turns the argument vector into the course the instance takes. ParseCommandLine first rebuilds
 * one line and scans it for a registration switch, then looks through the arguments for framework
 * switches, and only when neither is found lets the first argument decide. The quoting in
 * BuildCommandLine and the match to the end of the line in ScanRegistrationSwitch depend on each
 * other.
 */
#include "command_line.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool IsBareSwitchWord(const std::string& argument) {
  // A lone "-" is too short, and "--help" fails on its second dash, so both end up quoted.
  if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return false;
  return std::all_of(argument.begin() + 1, argument.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

std::string Quoted(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A framework switch: "-" or "/" and the word, in any case.
bool IsFrameworkSwitch(const std::string& argument, const char* word) {
  return argument.size() > 1 && (argument[0] == '-' || argument[0] == '/') &&
         strcasecmp(argument.c_str() + 1, word) == 0;
}

// The course of an instance with a window or a text, by its first argument: a switch, or the
// address to show.
void ChooseByFirstArgument(const std::string& first, CommandLineInfo* info) {
  if (first == "-h" || first == "--help") {
    info->course = Course::Help;
  } else if (first == "--version") {
    info->course = Course::Version;
  } else if (first[0] == '-') {
    info->course = Course::BadSwitch;
    // A registration switch gets here only when the scan missed it because something follows it:
    // "-RegServer page" leaves the text RegServer "page", which does not match.
    bool registration = IsFrameworkSwitch(first, "RegServer") || IsFrameworkSwitch(first, "UnregServer");
    info->switchError = registration ? first + " must be the last argument" : "unknown switch " + first;
  } else {
    info->initialURL = first;
  }
}

}  // namespace

const char* FindNextSwitch(const char* text, const char* separators) {
  for (const char* p = text; p && *p; ++p)
    if (std::strchr(separators, *p)) return p + 1;
  return nullptr;
}

std::string BuildCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) line += ' ';
    // The program's path is quoted even if it looks like a switch, and a quoted argument ends in a
    // quote that keeps the scan from matching it.
    line += i > 0 && IsBareSwitchWord(argv[i]) ? argv[i] : Quoted(argv[i]);
  }
  return line;
}

RegistrationSwitch ScanRegistrationSwitch(const std::string& commandLine) {
  const char* rest = commandLine.c_str();
  // For "/bin/quorvane" -RegServer the scan tries the text after each slash, then after the dash,
  // where the rest is exactly RegServer. Each round starts past the last separator, so the loop
  // ends.
  while (const char* token = FindNextSwitch(rest, "-/")) {
    if (strcasecmp(token, "UnregServer") == 0) return RegistrationSwitch::UnregServer;
    if (strcasecmp(token, "RegServer") == 0) return RegistrationSwitch::RegServer;
    rest = token;
  }
  return RegistrationSwitch::None;
}

CommandLineInfo ParseCommandLine(const std::vector<std::string>& argv) {
  CommandLineInfo info;
  info.registration = ScanRegistrationSwitch(BuildCommandLine(argv));
  for (size_t i = 1; i < argv.size(); ++i) {
    info.runEmbedded = info.runEmbedded || IsFrameworkSwitch(argv[i], "Embedding");
    info.runAutomated = info.runAutomated || IsFrameworkSwitch(argv[i], "Automation");
  }
  // Registration wins over the framework switches, and those win over the first argument: "page
  // -RegServer" registers, and "page -Embedding" serves without a window.
  if (info.registration != RegistrationSwitch::None)
    info.course = Course::Registration;
  else if (info.runEmbedded || info.runAutomated)
    info.course = Course::ServedOnly;
  else if (argv.size() > 1)
    ChooseByFirstArgument(argv[1], &info);
  return info;
}

std::string UsageText() {
  return "Usage: quorvane [URL]\n"
         "       quorvane -RegServer | -UnregServer\n"
         "       quorvane -Embedding\n"
         "\n"
         "Opens one browser window on URL (an address, or a file's path), or on the start page;\n"
         "words that are no address are looked up on the search page.\n"
         "Every window is a process of its own.\n"
         "\n"
         "  -RegServer     register the served class for this user, then end\n"
         "  -UnregServer   remove that registration, then end\n"
         "  -Embedding     serve the class on the session bus without a window\n"
         "  -h, --help     print this text\n"
         "  --version      print the version\n"
         "\n"
         "See quorvane(1) for the files it keeps.\n";
}
