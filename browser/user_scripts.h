// Scripts of ours that the engine runs as each document of a content manager's pages starts, in
// every frame: in the page's own world (world null) or in a world of the program's; with webOnly,
// never in local files or the program's own pages (what the script does concerns web origins,
// which their frames of about:blank or srcdoc share, and every document it runs in costs the
// memory of its code).
#pragma once

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

void AddStartScript(WebKitUserContentManager* content, const std::string& source, const char* world,
                    bool webOnly = false);
// The address patterns of the documents that have no web origin, for a script's block list.
extern const char* const kLocalDocuments[];
