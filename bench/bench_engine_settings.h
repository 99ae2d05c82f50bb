/* The engine settings the floors share with the browser, so that a ratio against a floor measures
 * the browser's own code: the sandbox, hardware acceleration by the same rule (see
 * app/engine_setup), and cookies kept in SQLite. */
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

/* A web view on a new context with the browser's engine settings. */
static inline GtkWidget* bench_new_web_view(void) {
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  bench_engine_storage(context);
  WebKitSettings* settings = webkit_settings_new();
  if (!bench_hardware_acceleration())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));
}
