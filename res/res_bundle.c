#include "res_bundle.h"

#include <gio/gio.h>

void quorvane_res_register_resource(void);

// Registering the bundle twice would link it into GIO's list twice; a test process starts the
// program's start-up once for every window it makes.
void RegisterQuorvaneResources(void) {
  static gsize registered = 0;
  if (g_once_init_enter(&registered)) {
    quorvane_res_register_resource();
    g_once_init_leave(&registered, 1);
  }
}
