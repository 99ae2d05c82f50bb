// The main of the GUI tests: a real display (the virtual one of the test script), GTK and the
// program's resources, the engine configured as the program does, and a private home for the
// profile and the engine's data.
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <string>

#include "browser_window.h"
#include "crash_report.h"
#include "engine_setup.h"
#include "graphics_stack.h"
#include "res_bundle.h"
#include "resources.h"
#include "test_home.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does to register them) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  ReportCrashes();
  UsePrivateHome();
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "GUI tests need a display: run them through scripts/headless.sh\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  RegisterQuorvaneResources();
  platform::SetResourceRoot(QUORVANE_RESOURCE_ROOT);
  // The engine as the program configures it: web data in the private home, the sandbox, our pages.
  platform::Result<std::shared_ptr<ProgramEngine>> engine = ConfigureEngine(UseHardwareAcceleration());
  if (!engine) {
    fprintf(stderr, "quorvane: %s\n", engine.error().message.c_str());
    return 1;
  }
  SetTestEngine(std::move(*engine));
  int result = RUN_ALL_TESTS();
  SetTestEngine(nullptr);
  return result;
}
