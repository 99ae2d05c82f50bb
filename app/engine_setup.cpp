#include "engine_setup.h"

#include <glib.h>

#include <cstring>

#include "web_engine.h"

namespace {

// Hardware acceleration costs memory and start-up time where the only GL renderer is software:
// keep it for machines with a GPU render node, and let the user choose with
// QUORVANE_HARDWARE_ACCELERATION=on|off.
bool UseHardwareAcceleration() {
  const char* choice = g_getenv("QUORVANE_HARDWARE_ACCELERATION");
  if (choice && std::strcmp(choice, "on") == 0) return true;
  if (choice && std::strcmp(choice, "off") == 0) return false;
  return g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS);
}

}  // namespace

void ConfigureEngine() {
  platform::WebEngineOptions options;
  options.homePage = "about:blank";
  options.hardwareAcceleration = UseHardwareAcceleration();
  platform::ConfigureWebEngine(options);
}
