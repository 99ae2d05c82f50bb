// Diagnostic trace lines: GLib's debug log, shown on stderr when G_MESSAGES_DEBUG names the domain.
#pragma once

#include <glib.h>

namespace platform {

// Writes one formatted line (the format carries its own "\n", which is dropped) to the debug log.
void Trace(const char* format, ...) G_GNUC_PRINTF(1, 2);

}  // namespace platform
