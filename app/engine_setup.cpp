#include "engine_setup.h"

#include "web_engine.h"

void ConfigureEngine() {
  platform::WebEngineOptions options;
  options.homePage = "about:blank";
  platform::ConfigureWebEngine(options);
}
