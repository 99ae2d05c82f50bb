#include "message_box.h"

#include <gdk/gdk.h>
#include <gtkmm/messagedialog.h>

namespace platform {
namespace {

std::string g_caption;
Gtk::Window* g_mainWindow = nullptr;

Gtk::MessageType MessageTypeOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return Gtk::MESSAGE_INFO;
    case MessageIcon::Warning: return Gtk::MESSAGE_WARNING;
    case MessageIcon::Error: return Gtk::MESSAGE_ERROR;
    case MessageIcon::None: break;
  }
  return Gtk::MESSAGE_OTHER;
}

}  // namespace

void SetMessageBoxCaption(const std::string& caption) { g_caption = caption; }
void SetMainWindow(Gtk::Window* window) { g_mainWindow = window; }
Gtk::Window* GetMainWindow() { return g_mainWindow; }

void MessageBox(const std::string& text, MessageIcon icon, Gtk::Window* owner) {
  if (!owner) owner = g_mainWindow;
  Gtk::MessageDialog dialog(text, false, MessageTypeOf(icon), Gtk::BUTTONS_OK, true);
  if (owner) dialog.set_transient_for(*owner);
  dialog.set_title(g_caption);
  dialog.get_accessible()->set_name(g_caption);
  dialog.run();
}

void ReportFailure(const std::string& description, FailureSource source) {
  std::string text = description;
  if (text.empty()) text = source == FailureSource::Control ? "Internal application error." : "Command failed.";
  MessageBox(text, MessageIcon::Error);
}

void MessageBeep() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

}  // namespace platform
