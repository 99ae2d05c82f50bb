// Running the built program as a real process in tests, and finding its windows on the display.
#pragma once

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ProcessResult {
  int exitStatus = -1;  // the exit code, or -1 when it did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Runs the program with the arguments in a private home until it ends (killed after timeoutMs).
ProcessResult RunToEnd(const std::vector<std::string>& arguments, const Environment& environment = {},
                       int timeoutMs = 60000);
// The same for another copy of the program, at program.
ProcessResult RunProgramToEnd(const std::string& program, const std::vector<std::string>& arguments,
                              const Environment& environment = {}, int timeoutMs = 60000);

// The built program's real path, as an instance it starts sees itself (its own argv[0]).
std::string Program();

// Runs a command (found on PATH) to its end; what it wrote on its standard output.
std::string RunAndRead(const std::vector<std::string>& command);

// What the session bus reads from an activation file's text: the bus name, then the Exec line
// split as the bus splits it (a key file's value, then words as a shell cuts them). Empty when
// the text is not such a file.
std::vector<std::string> ActivationCommand(const std::string& serviceFileText);

// X window ids whose name contains text (plain text, not a pattern), found with xdotool.
std::vector<std::string> FindWindows(const std::string& text);
// A property of a window as xprop prints it ("" when it has none).
std::string WindowProperty(const std::string& window, const std::string& property);

class TestHttpServer;

// One instance of the program, started in a home of its own; killed by its id when the test ends.
class RunningInstance {
 public:
  explicit RunningInstance(const std::vector<std::string>& arguments, const Environment& environment = {},
                           const std::string& home = "");
  ~RunningInstance();

  // Waits, running this process's main loop (so that an in-process server answers), until a
  // window whose name contains caption is on the display; returns its id through window.
  bool WaitForWindow(const std::string& caption, TestHttpServer& server, std::string* window = nullptr,
                     int timeoutMs = 60000);
  // Waits for the process to end; its exit status.
  bool WaitForExit(int* exitStatus, int timeoutMs = 60000);

  GPid Pid() const { return m_pid; }
  const std::string& Home() const { return m_home; }

 private:
  GPid m_pid = 0;
  std::string m_home;
  bool m_exited = false;
  int m_status = 0;
};

// The environment of a private home below folder.
Environment HomeEnvironment(const std::string& folder);
