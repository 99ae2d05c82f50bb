/*
 * Starts openbox on the test's display unless a window manager already answers there, waits until
 * it does, and on destruction ends only the process it started itself.
 */
#include "window_manager.h"

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "main_loop.h"

WindowManager::WindowManager() {
  if (Running()) return;
  std::vector<char*> argv{const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
  if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &m_pid, nullptr))
    m_pid = 0;
  if (m_pid) RunUntil([] { return Running(); }, 20000);
}

WindowManager::~WindowManager() {
  if (!m_pid) return;
  kill(m_pid, SIGTERM);
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the reaping to this class: without the wait the ended child
  // would stay a zombie.
  waitpid(m_pid, nullptr, 0);
  g_spawn_close_pid(m_pid);
}

bool WindowManager::Running() {
  std::string root = RunAndRead({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
  size_t at = root.find("# ");
  if (at == std::string::npos) return false;
  std::string check = root.substr(at + 2, root.find_first_of("\n", at) - at - 2);
  return WindowProperty(check, "_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
}
