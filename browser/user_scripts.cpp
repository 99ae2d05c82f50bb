#include "user_scripts.h"

#include <webkit2/webkit2.h>

void AddStartScript(WebKitUserContentManager* content, const std::string& source, const char* world) {
  auto frames = WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  auto start = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames, start, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames, start, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}
