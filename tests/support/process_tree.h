// Processes as /proc shows them: to find the program's instances and the engine's helpers in tests.
#pragma once

#include <string>
#include <vector>

// The argument vector of a running process ({} when it is gone).
std::vector<std::string> ProcessArguments(int pid);
// The command line of a process, its arguments joined by spaces ("" when it is gone).
std::string ProcessCommandLine(int pid);
// Whether the process is still running: there and not a zombie.
bool IsRunning(int pid);
// Running processes (not zombies) whose argument vector is exactly argv.
std::vector<int> FindProcesses(const std::vector<std::string>& argv);
// Every process whose chain of parents leads to pid, pid itself left out.
std::vector<int> DescendantProcesses(int pid);
// The descendants of pid whose command line's first word ends with name.
std::vector<int> DescendantsRunning(int pid, const std::string& name);
// Running processes whose command line's first word ends with name.
std::vector<int> ProcessesRunning(const std::string& name);
// The value of variable in the environment the process started with ("" when unset or gone).
std::string ProcessEnvironmentValue(int pid, const std::string& variable);
