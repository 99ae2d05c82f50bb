// The web engine's configuration for this program: where web data lives, the home page, the
// sandbox and the program's own pages. Called once at start-up, before the first web control.
#pragma once

#include <string>

#include "engine_rules.h"

// Configures the engine. False, with what the user should do in error, when web content cannot
// run here (no sandbox, no folder for web data).
bool ConfigureEngine(std::string* error);
