#include "res_bundle.h"

#include <gio/gio.h>

void quorvane_res_register_resource(void);

void RegisterQuorvaneResources(void) { quorvane_res_register_resource(); }
