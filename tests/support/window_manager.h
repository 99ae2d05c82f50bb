// A light window manager for the test's display, for tests of what only a window manager does
// (minimised starts, full screen).
#pragma once

#include <glib.h>

class WindowManager {
 public:
  // Starts one when none runs yet, and waits until it does; ended by its id.
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // A window manager runs when the root's check window names one that still exists (a killed
  // manager may leave the root's property behind).
  static bool Running();

 private:
  GPid m_pid = 0;
};
