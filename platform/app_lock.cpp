/*
 * Counts locks for the whole process and reports the last release when no user is in control.
 */
#include "app_lock.h"

namespace platform {
namespace {

long g_lockCount = 0;
bool g_userCtrl = true;
std::function<void()> g_releaseAll;

}  // namespace

void OleLockApp() { ++g_lockCount; }

void OleUnlockApp() {
  if (g_lockCount == 0) return;
  if (--g_lockCount > 0 || g_userCtrl) return;
  // Set before the call, so that locking and unlocking inside the handler cannot start it again.
  g_userCtrl = true;
  if (g_releaseAll) g_releaseAll();
}

long OleLockCount() { return g_lockCount; }
void OleSetUserCtrl(bool userCtrl) { g_userCtrl = userCtrl; }
void SetOleReleaseAllHandler(std::function<void()> handler) { g_releaseAll = std::move(handler); }

}  // namespace platform
