// The application's count of objects that outside clients use, and the user-control flag: while
// objects live, the process goes on even without a window; an instance that the user does not
// control ends when the last of them is released.
#pragma once

#include <functional>

namespace platform {

// One more, one fewer live object for the application.
void OleLockApp();
void OleUnlockApp();
long OleLockCount();

// On for an instance that a user started, off for one started to serve objects.
void OleSetUserCtrl(bool userCtrl);

// Called when the count returns to zero while the flag is off; the flag is turned on first.
// An empty handler disconnects it.
void SetOleReleaseAllHandler(std::function<void()> handler);

}  // namespace platform
