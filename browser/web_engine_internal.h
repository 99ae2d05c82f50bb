// The engine objects behind WebEngineOptions, for the web control alone.
#pragma once

#include <webkit2/webkit2.h>

// The shared context and settings, made on first use.
WebKitWebContext* WebEngineContext();
WebKitSettings* WebEngineSettings();
