// Quorvane: every window its own process. To understand the program, start reading here.
#include <glib.h>

#include "Quorvane.h"
#include "cookie_handover.h"
#include "launch_rules.h"
#include "spawn_program.h"

int main(int argc, char* argv[]) {
  // What a launching instance handed us (the show state, the number of the launch chain), taken
  // before anything can inherit it.
  int showCommand = platform::TakeStartupShowCommand();
  int launchGeneration = launch::TakeStartupLaunchGeneration();
  int handoverChannel = session::TakeHandoverChannel();
  g_set_prgname("quorvane");

  CQuorvaneApp app(std::vector<std::string>(argv, argv + argc), showCommand, handoverChannel, launchGeneration);
  return app.Run();
}
