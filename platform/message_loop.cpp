/*
 * Runs and ends the main loop through three shared variables; the first PostQuitMessage sets the
 * exit code and later calls change nothing.
 */
#include "message_loop.h"

#include <glib.h>

namespace platform {
namespace {

GMainLoop* g_loop = nullptr;
bool g_quitPosted = false;
int g_exitCode = 0;

}  // namespace

int RunMessageLoop() {
  if (g_quitPosted) return g_exitCode;
  g_loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(g_loop);
  g_main_loop_unref(g_loop);
  g_loop = nullptr;
  return g_exitCode;
}

void PostQuitMessage(int exitCode) {
  if (g_quitPosted) return;
  g_quitPosted = true;
  g_exitCode = exitCode;
  if (g_loop) g_main_loop_quit(g_loop);
}

}  // namespace platform
