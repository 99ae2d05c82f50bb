// The processes below a process, read from /proc: to find the engine's helpers in tests.
#pragma once

#include <string>
#include <vector>

// Every process whose chain of parents leads to pid, pid itself left out.
std::vector<int> DescendantProcesses(int pid);
// The command line of a process, its arguments joined by spaces ("" when it is gone).
std::string ProcessCommandLine(int pid);
// The descendants of pid whose command line's first word ends with name.
std::vector<int> DescendantsRunning(int pid, const std::string& name);
