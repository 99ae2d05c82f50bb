/*
 * Builds an engine user script from source text and hands it to a content manager.
 */
#include "user_scripts.h"

#include <webkit2/webkit2.h>

// The engine reads up to the null, so new patterns go before it.
const char* const kLocalDocuments[] = {"file:///*", "quorvane://*/*", nullptr};

void AddStartScript(WebKitUserContentManager* content, const std::string& source, const char* world, bool webOnly) {
  auto frames = WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  auto start = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  const char* const* block = webOnly ? kLocalDocuments : nullptr;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames, start, world, nullptr, block)
            : webkit_user_script_new(source.c_str(), frames, start, nullptr, block);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference, so this drops only ours.
  webkit_user_script_unref(script);
}
