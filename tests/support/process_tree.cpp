/*
 * Answers questions about processes by reading /proc afresh for each call, with nothing cached. A
 * process may vanish between being listed and being read; its files then read as "", which the
 * functions turn into an empty or negative answer, not an error. An id is therefore only as
 * current as the moment it was read.
 */
#include "process_tree.h"

#include <glib.h>

#include <cstdlib>
#include <map>

namespace {

std::string ReadProcFile(int pid, const char* name) {
  gchar* contents = nullptr;
  gsize length = 0;
  std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return "";
  std::string text(contents, length);
  g_free(contents);
  return text;
}

// Every process id under /proc.
std::vector<int> AllProcesses() {
  std::vector<int> pids;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (!proc) return pids;
  while (const char* name = g_dir_read_name(proc)) {
    char* end = nullptr;
    long pid = std::strtol(name, &end, 10);
    // Takes only names that are numbers to the end: "12" counts, "self" and "12a" do not.
    if (!*end && pid > 0) pids.push_back(static_cast<int>(pid));
  }
  g_dir_close(proc);
  return pids;
}

// "pid (comm) state ppid ...": the command may hold spaces and parentheses; the last ")" ends it.
// What follows it, from the state on; "" when the process is gone.
std::string StatAfterCommand(int pid) {
  std::string stat = ReadProcFile(pid, "stat");
  std::string::size_type close = stat.rfind(')');
  // From "42 (a) b) S 1" this leaves "S 1": the state is two characters past the last parenthesis.
  return close == std::string::npos || close + 2 > stat.size() ? "" : stat.substr(close + 2);
}

}  // namespace

std::vector<std::string> ProcessArguments(int pid) {
  std::string cmdline = ReadProcFile(pid, "cmdline");
  std::vector<std::string> argv;
  // Each argument ends in a zero byte, so an empty argument in the middle is kept and the last one
  // adds no extra.
  for (size_t start = 0; start < cmdline.size();) {
    size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    argv.push_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

std::string ProcessCommandLine(int pid) {
  std::string line;
  for (const std::string& argument : ProcessArguments(pid)) line += (line.empty() ? "" : " ") + argument;
  return line;
}

bool IsRunning(int pid) {
  std::string rest = StatAfterCommand(pid);
  return !rest.empty() && rest[0] != 'Z';
}

std::vector<int> FindProcesses(const std::vector<std::string>& argv) {
  std::vector<int> found;
  for (int pid : AllProcesses())
    if (ProcessArguments(pid) == argv && IsRunning(pid)) found.push_back(pid);
  return found;
}

std::vector<int> DescendantProcesses(int pid) {
  std::map<int, int> parents;
  for (int child : AllProcesses()) {
    std::string rest = StatAfterCommand(child);
    // The text is like "S 1 ...", so the parent's id starts at offset 2.
    if (rest.size() > 2) parents[child] = std::atoi(rest.c_str() + 2);
  }
  std::vector<int> found;
  for (const auto& [child, parent] : parents) {
    // Climbs from parent to parent: with 30 under 20 under 10, a search for 10 finds both 20 and
    // 30. A parent that was not listed ends the climb.
    for (int up = parent; up > 0; up = parents.count(up) ? parents[up] : 0) {
      if (up == pid) {
        found.push_back(child);
        break;
      }
    }
  }
  return found;
}

namespace {

bool ProgramEndsWith(int pid, const std::string& name) {
  std::vector<std::string> argv = ProcessArguments(pid);
  std::string program = argv.empty() ? "" : argv.front();
  // Compares the end only, so "foo" matches "/usr/bin/foo" and also "/usr/bin/xfoo".
  return program.size() >= name.size() && program.compare(program.size() - name.size(), name.size(), name) == 0;
}

}  // namespace

std::vector<int> DescendantsRunning(int pid, const std::string& name) {
  std::vector<int> found;
  for (int child : DescendantProcesses(pid))
    if (ProgramEndsWith(child, name)) found.push_back(child);
  return found;
}

std::vector<int> ProcessesRunning(const std::string& name) {
  std::vector<int> found;
  for (int pid : AllProcesses())
    if (ProgramEndsWith(pid, name) && IsRunning(pid)) found.push_back(pid);
  return found;
}

std::string ProcessEnvironmentValue(int pid, const std::string& variable) {
  std::string environment = ReadProcFile(pid, "environ");
  std::string prefix = variable + "=";
  for (size_t start = 0; start < environment.size();) {
    size_t end = environment.find('\0', start);
    if (end == std::string::npos) end = environment.size();
    // Matches only where an entry starts, "=" included, so "HOME" finds neither "MYHOME=" nor
    // "HOMEDIR=".
    if (environment.compare(start, prefix.size(), prefix) == 0)
      return environment.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return "";
}
