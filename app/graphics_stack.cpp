#include "graphics_stack.h"

#include <glib.h>

#include <cstring>

namespace {

constexpr const char* kRenderNode = "/dev/dri/renderD128";
// GTK 3 leaves OpenGL alone with GDK_GL=disable.
constexpr const char* kGtkVariable = "GDK_GL";
// The engine's UI process takes the render node it names instead of asking EGL for one, and with
// its DMA-BUF renderer off does not open an EGL display to learn what buffers it could share: a
// window without acceleration draws into shared memory either way.
constexpr const char* kEngineRenderNodeVariable = "WEBKIT_WEB_RENDER_DEVICE_FILE";
constexpr const char* kEngineBufferVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

}  // namespace

bool UseHardwareAcceleration() {
  const char* choice = g_getenv("QUORVANE_HARDWARE_ACCELERATION");
  if (choice && std::strcmp(choice, "on") == 0) return true;
  if (choice && std::strcmp(choice, "off") == 0) return false;
  return g_file_test(kRenderNode, G_FILE_TEST_EXISTS);
}

SoftwareDrawingStartup::SoftwareDrawingStartup(bool hardwareAcceleration) {
  if (hardwareAcceleration) return;
  if (!g_getenv(kGtkVariable)) m_setGtkVariable = g_setenv(kGtkVariable, "disable", TRUE);
  g_setenv(kEngineRenderNodeVariable, kRenderNode, FALSE);
  g_setenv(kEngineBufferVariable, "1", FALSE);
}

SoftwareDrawingStartup::~SoftwareDrawingStartup() {
  if (m_setGtkVariable) g_unsetenv(kGtkVariable);
}
