// Scripts of ours that the engine runs as each document of a content manager's pages starts, in
// every frame: in the page's own world (world null) or in a world of the program's.
#pragma once

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

void AddStartScript(WebKitUserContentManager* content, const std::string& source, const char* world);
