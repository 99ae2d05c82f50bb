// Watching the new instances a window launches: a recording stand-in for the program, the real
// instances found among the running processes, and a user's pointer on the page.
#pragma once

#include <glib.h>

#include <ostream>
#include <string>
#include <vector>

class BrowserWindow;

struct Launch {
  std::string show;  // the show command handed over outside the arguments, "" when none
  std::string url;   // the first argument
  bool operator==(const Launch&) const = default;
};

// How test failures print a launch.
inline void PrintTo(const Launch& launch, std::ostream* out) {
  *out << "{" << launch.show << ", " << launch.url << "}";
}

// While it lives, the windows made start new instances as a small recording program instead of the
// real one (and a window handed to Record, made before): each start leaves its show command and
// URL in a log and ends at once.
class LaunchRecorder {
 public:
  LaunchRecorder();
  ~LaunchRecorder();
  void Record(BrowserWindow& window) const;
  std::vector<Launch> Launches() const;
  // Runs the main loop until at least count launches are recorded.
  bool WaitForLaunches(size_t count, int timeoutMs = 30000) const;

 private:
  std::string m_log;
  std::string m_program;
};

// Trace lines of the program's log domain while it lives.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  const std::vector<std::string>& Lines() const { return m_lines; }
  bool Has(const std::string& line) const;

 private:
  static void OnLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer data);
  guint m_handler = 0;
  std::vector<std::string> m_lines;
};

// Waits (running the main loop) until exactly one process has argument vector argv; its id, or 0.
int WaitForProcess(const std::vector<std::string>& argv, int timeoutMs = 30000);
// Kills a process that is not our child by its id and waits until it has gone (or is a zombie
// left for its new parent).
void EndProcess(int pid);

// The top-level windows of process pid whose name contains text (xdotool, by _NET_WM_PID), not
// counting GDK's hidden group leader.
std::vector<std::string> WindowsOfProcess(int pid, const std::string& text);
// Waits (running the main loop) for such a window; its id or "".
std::string WaitForWindowOfProcess(int pid, const std::string& text, int timeoutMs = 60000);

// Moves the display's pointer onto the middle of the page element with this id in the window's
// visible control and clicks there with the given button, as a user would. False when the element
// was not found.
bool ClickElement(BrowserWindow& window, const std::string& id, int button = 1);
// Only moves the pointer there.
bool PointAtElement(BrowserWindow& window, const std::string& id);

// Puts the display's pointer on the window and presses keys there (xdotool's names, "ctrl+n").
void PressKeys(BrowserWindow& window, const std::string& keys);

// Answers the next file-open dialog by choosing path, as a user would.
void AnswerFileDialog(const std::string& path);
