/* The engine setting the floor shares with the browser: hardware acceleration follows the same
 * rule (see app/engine_setup), so that a ratio against the floor measures the browser's own code. */
#pragma once

#include <glib.h>
#include <string.h>

static inline int bench_hardware_acceleration(void) {
  const char* choice = g_getenv("QUORVANE_HARDWARE_ACCELERATION");
  if (choice && strcmp(choice, "on") == 0) return 1;
  if (choice && strcmp(choice, "off") == 0) return 0;
  return g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS);
}
