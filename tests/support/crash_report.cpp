#include "crash_report.h"

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE};

// What is written is all that can be done about a failed write here.
void Say(const char* text) {
  if (write(STDERR_FILENO, text, strlen(text)) < 0) return;
}

// Only async-signal-safe calls: the heap or stdio may be what broke.
void OnFatalSignal(int signal) {
  const char* name = sigdescr_np(signal);
  Say("\n*** crash: ");
  Say(name ? name : "fatal signal");
  Say("\n");
  void* frames[64];
  int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  // The handler was reset on entry: the signal raised again ends the process as it would have.
  raise(signal);
}

}  // namespace

void ReportCrashes() {
  // backtrace loads its unwinder on first use, which is not safe inside the handler.
  void* warmUp[1];
  backtrace(warmUp, 1);
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}
