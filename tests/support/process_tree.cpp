#include "process_tree.h"

#include <glib.h>

#include <cstdlib>
#include <map>

namespace {

int ParentOf(const std::string& statText) {
  // "pid (comm) state ppid ...": the command may hold spaces and parentheses; the last ")" ends it.
  std::string::size_type close = statText.rfind(')');
  if (close == std::string::npos || close + 4 > statText.size()) return -1;
  return std::atoi(statText.c_str() + close + 4);
}

}  // namespace

std::vector<int> DescendantProcesses(int pid) {
  std::map<int, int> parents;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (!proc) return {};
  while (const char* name = g_dir_read_name(proc)) {
    int child = std::atoi(name);
    if (child <= 0) continue;
    gchar* text = nullptr;
    if (g_file_get_contents((std::string("/proc/") + name + "/stat").c_str(), &text, nullptr, nullptr))
      parents[child] = ParentOf(text);
    g_free(text);
  }
  g_dir_close(proc);
  std::vector<int> found;
  for (const auto& [child, parent] : parents) {
    for (int up = parent; up > 0; up = parents.count(up) ? parents[up] : 0) {
      if (up == pid) {
        found.push_back(child);
        break;
      }
    }
  }
  return found;
}

std::string ProcessCommandLine(int pid) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), &text, &length, nullptr)) return "";
  std::string line(text, length);
  g_free(text);
  for (char& c : line)
    if (c == '\0') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::vector<int> DescendantsRunning(int pid, const std::string& name) {
  std::vector<int> found;
  for (int child : DescendantProcesses(pid)) {
    std::string line = ProcessCommandLine(child);
    std::string program = line.substr(0, line.find(' '));
    if (program.size() >= name.size() && program.compare(program.size() - name.size(), name.size(), name) == 0)
      found.push_back(child);
  }
  return found;
}
