#include "res_bundle.h"

#include <gio/gio.h>

void quorvane_res_register_resource(void);

// Once per process: a second registration would link the bundle into GIO's list of resources
// again, making the list a cycle that every lookup then follows for ever.
void RegisterQuorvaneResources(void) {
  static gsize registered = 0;
  if (g_once_init_enter(&registered)) {
    quorvane_res_register_resource();
    g_once_init_leave(&registered, 1);
  }
}
