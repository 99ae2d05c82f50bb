// The command line: the registration switches found by the switch scan over a rebuilt line, the
// framework's switches, the initial URL, and the course an instance takes.
#pragma once

#include <string>
#include <vector>

// The position just after the first character of text that is one of separators, or null when
// there is none (an empty text included).
const char* FindNextSwitch(const char* text, const char* separators);

// The command line as one text: the program's path and every argument in double quotes (an
// inner quote escaped), except an argument that is a bare switch word, "-" or "/" followed by
// letters only. A URL is therefore never taken for a switch, wherever it comes from.
std::string BuildCommandLine(const std::vector<std::string>& argv);

enum class RegistrationSwitch { None, RegServer, UnregServer };

// Scans the line for "RegServer" or "UnregServer" right after "-" or "/", compared
// case-insensitively with everything from there to the end of the line.
RegistrationSwitch ScanRegistrationSwitch(const std::string& commandLine);

// Help and Version print what was asked to standard output and end, without a display;
// BadSwitch says what is wrong on standard error and ends the same way.
enum class Course { Registration, ServedOnly, Interactive, Help, Version, BadSwitch };

struct CommandLineInfo {
  Course course = Course::Interactive;
  RegistrationSwitch registration = RegistrationSwitch::None;
  bool runEmbedded = false;   // "Embedding"
  bool runAutomated = false;  // "Automation"
  std::string initialURL;     // argv[1] exactly as given, "" when none
  std::string switchError;    // what is wrong with the first argument, for BadSwitch
};

// Chooses the course from the argument vector (argv[0] is the program). A first argument of
// exactly "-h" or "--help", or "--version", asks for that text instead of a window on it; any other
// first argument that begins with "-" is a switch the program does not know (BadSwitch), never an
// address. One that begins with "/" is a path.
CommandLineInfo ParseCommandLine(const std::vector<std::string>& argv);

// The exit status of an instance started with a switch it does not know, as command-line tools
// have it for a usage error.
constexpr int kBadSwitchExitCode = 2;

// What "--help" prints: how to start the program, its switches and files.
std::string UsageText();
