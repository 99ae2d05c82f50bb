/* The engine settings the floor shares with the browser: hardware acceleration follows the same
 * rule (see app/engine_setup), so that a ratio against the floor measures the browser's own code. */
#pragma once

#include <glib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static inline int bench_hardware_acceleration(void) {
  const char* choice = g_getenv("QUORVANE_HARDWARE_ACCELERATION");
  if (choice && strcmp(choice, "on") == 0) return 1;
  if (choice && strcmp(choice, "off") == 0) return 0;
  return g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS);
}

/* The engine's storage as the browser sets it up: cookies kept in SQLite in the program's data
 * folder, so that the network process opens the same kind of store in both. */
static inline void bench_engine_storage(WebKitWebContext* context) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  char* path = g_build_filename(g_get_user_data_dir(), g_get_prgname(), "cookies.sqlite", NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), path,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(path);
}
