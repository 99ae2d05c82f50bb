/*
 * Lets tests watch and drive browser windows: a shell script logs launches in place of the real
 * program, /proc and xdotool find real processes and their windows, and pointer, key and dialog
 * input is given as a user would. The waits go through RunUntil, which keeps the main loop turning
 * so that windows in this process go on working meanwhile. LaunchRecorder reads its log afresh at
 * each look, so nothing has to signal a launch.
 */
#include "new_instances.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "QuorvaneView.h"
#include "browser_window.h"
#include "e2e_support.h"
#include "main_loop.h"
#include "process_tree.h"
#include "test_home.h"

namespace {

std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  // A separator at the end adds no empty field: "a,b," split at "," gives "a" and "b", while
  // "a,,b" keeps the empty one between.
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

LaunchRecorder::LaunchRecorder() {
  std::string folder = MakeTempFolder("launches");
  m_log = folder + "/log";
  m_program = folder + "/record-launch";
  // Each start appends one line: show command, tab, first argument. An unset show command is
  // written as empty. The log does not exist before the first start, and Launches then finds no
  // lines.
  WriteTextFile(m_program, "#!/bin/sh\nprintf '%s\\t%s\\n' \"${WINDOW_SHOW_COMMAND-}\" \"$1\" >> '" + m_log + "'\n");
  g_chmod(m_program.c_str(), 0700);
  SetLaunchProgramOfNewWindows(m_program);
}

LaunchRecorder::~LaunchRecorder() { SetLaunchProgramOfNewWindows(""); }

void LaunchRecorder::Record(BrowserWindow& window) const { window.App().GetLauncher().SetProgram(m_program); }

std::vector<Launch> LaunchRecorder::Launches() const {
  std::vector<Launch> launches;
  for (const std::string& line : SplitFields(ReadTextFile(m_log), '\n')) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) launches.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return launches;
}

bool LaunchRecorder::WaitForLaunches(size_t count, int timeoutMs) const {
  return RunUntil([&] { return Launches().size() >= count; }, timeoutMs);
}

TraceCapture::TraceCapture() {
  m_handler = g_log_set_handler("Quorvane", GLogLevelFlags(G_LOG_LEVEL_MASK), OnLog, this);
}

TraceCapture::~TraceCapture() { g_log_remove_handler("Quorvane", m_handler); }

void TraceCapture::OnLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
  static_cast<TraceCapture*>(data)->m_lines.push_back(message ? message : "");
}

bool TraceCapture::Has(const std::string& line) const {
  for (const std::string& each : m_lines)
    if (each == line) return true;
  return false;
}

int WaitForProcess(const std::vector<std::string>& argv, int timeoutMs) {
  std::vector<int> found;
  RunUntil([&] { return !(found = FindProcesses(argv)).empty(); }, timeoutMs);
  // The wait ends at the first look that finds anything; two matching processes at that look give
  // 0, as neither can be singled out.
  return found.size() == 1 ? found.front() : 0;
}

void EndProcess(int pid) {
  // kill treats 0 and negative ids as groups of processes, so the 0 of a failed WaitForProcess
  // must not get through.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  RunUntil([&] { return !IsRunning(pid); }, 10000);
}

std::vector<std::string> WindowsOfProcess(int pid, const std::string& text) {
  // xdotool reads the name as a regular expression; escaped, "a.b" no longer matches "axb".
  gchar* pattern = g_regex_escape_string(text.c_str(), -1);
  std::string out = RunAndRead({"xdotool", "search", "--all", "--pid", std::to_string(pid), "--name", pattern});
  g_free(pattern);
  // GDK's unmapped group leader carries the process id and the program's name too; only the
  // windows it shows have hints for the window manager.
  std::vector<std::string> windows;
  for (const std::string& window : SplitFields(out, '\n'))
    if (WindowProperty(window, "WM_HINTS").find("Initial state") != std::string::npos) windows.push_back(window);
  return windows;
}

std::string WaitForWindowOfProcess(int pid, const std::string& text, int timeoutMs) {
  std::vector<std::string> windows;
  gint64 nextLook = 0;
  RunUntil(
      [&] {
        // RunUntil checks at every turn of the main loop, and a look starts xdotool, so looks
        // begin at least 200 ms apart.
        if (g_get_monotonic_time() < nextLook) return false;
        nextLook = g_get_monotonic_time() + 200000;
        windows = WindowsOfProcess(pid, text);
        return !windows.empty();
      },
      timeoutMs);
  return windows.empty() ? "" : windows.front();
}

namespace {

// Moves the pointer onto the middle of the element and runs more of xdotool's commands there; false
// when the element was not found.
bool PointerCommand(BrowserWindow& window, const std::string& id, std::vector<std::string> more) {
  WebKitWebView* view = EngineViewOf(window.View().Browser());
  std::string script = "(function(){var e=document.getElementById('" + id +
                       "'); if (!e) return ''; var r=e.getBoundingClientRect();"
                       " return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()";
  std::string answer = window.RunScript(script);
  int x = 0, y = 0;
  // A missing element answers with an empty text, which does not yield two numbers.
  if (sscanf(answer.c_str(), "%d,%d", &x, &y) != 2) return false;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  int inX = 0, inY = 0, originX = 0, originY = 0;
  // Adds up three offsets: the element's middle in the view, the view in its toplevel and the
  // toplevel on the screen. With 125, 0 and 40 the pointer goes to x = 165.
  gtk_widget_translate_coordinates(GTK_WIDGET(view), toplevel, 0, 0, &inX, &inY);
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
  // The server takes the move and the click in order; no need to wait for the move (which, with
  // the pointer already there, would wait for nothing).
  std::vector<std::string> command{"xdotool", "mousemove", std::to_string(originX + inX + x),
                                   std::to_string(originY + inY + y)};
  command.insert(command.end(), more.begin(), more.end());
  RunAndRead(command);
  return true;
}

}  // namespace

bool ClickElement(BrowserWindow& window, const std::string& id, int button) {
  return PointerCommand(window, id, {"click", std::to_string(button)});
}

bool PointAtElement(BrowserWindow& window, const std::string& id) { return PointerCommand(window, id, {}); }

void PressKeys(BrowserWindow& window, const std::string& keys) {
  // The point 200 right of and 300 below the window's origin must lie on the window, since the
  // keys go to what is under the pointer.
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window.Frame().gobj())), &originX, &originY);
  // Without a window manager the keyboard follows the pointer.
  RunAndRead({"xdotool", "mousemove", std::to_string(originX + 200), std::to_string(originY + 300), "key", keys});
}

void AnswerFileDialog(const std::string& path) {
  // Kept on the heap because the timer outlives this call; its destroy notify deletes it however
  // the timer ends.
  struct Answer {
    std::string path;
    bool chosen = false;
    int ticks = 0;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 50,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        // Gives up after 400 ticks of 50 ms, 20 seconds, when no dialog came or it never took the
        // path.
        if (++answer->ticks > 400) return G_SOURCE_REMOVE;
        GList* toplevels = gtk_window_list_toplevels();
        GtkWidget* dialog = nullptr;
        for (GList* each = toplevels; each; each = each->next)
          if (GTK_IS_FILE_CHOOSER_DIALOG(each->data) && gtk_widget_get_visible(GTK_WIDGET(each->data)))
            dialog = GTK_WIDGET(each->data);
        g_list_free(toplevels);
        if (!dialog) return G_SOURCE_CONTINUE;
        if (!answer->chosen) {
          // The chooser may take the name over only after a while, so OK is sent at a later tick,
          // once it reports this very path.
          gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), answer->path.c_str());
          answer->chosen = true;
          return G_SOURCE_CONTINUE;
        }
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        bool ready = chosen && answer->path == chosen;
        g_free(chosen);
        if (!ready) return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
      },
      new Answer{path}, [](gpointer data) { delete static_cast<Answer*>(data); });
}
