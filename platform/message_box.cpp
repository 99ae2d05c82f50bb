#include "message_box.h"

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include <memory>

namespace platform {
namespace {

std::string g_caption;

Gtk::MessageType MessageTypeOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return Gtk::MESSAGE_INFO;
    case MessageIcon::Warning: return Gtk::MESSAGE_WARNING;
    case MessageIcon::Error: return Gtk::MESSAGE_ERROR;
    case MessageIcon::None: break;
  }
  return Gtk::MESSAGE_OTHER;
}

std::shared_ptr<Gtk::MessageDialog> MakeBox(const std::string& text, MessageIcon icon, Gtk::Window* owner) {
  auto box = std::make_shared<Gtk::MessageDialog>(text, false, MessageTypeOf(icon), Gtk::BUTTONS_OK, true);
  if (owner) box->set_transient_for(*owner);
  box->set_title(g_caption);
  box->get_accessible()->set_name(g_caption);
  return box;
}

// The box answers in the main loop; it keeps itself until then and is deleted afterwards, since
// its own signal is running when it is answered.
void ShowInMainLoop(std::shared_ptr<Gtk::MessageDialog> box) {
  auto keep = std::make_shared<std::shared_ptr<Gtk::MessageDialog>>(box);
  box->signal_delete_event().connect([](GdkEventAny*) { return true; });
  box->signal_response().connect([keep](int) {
    std::shared_ptr<Gtk::MessageDialog> owned = std::move(*keep);
    if (!owned) return;
    owned->hide();
    Glib::signal_idle().connect_once([owned] {});
  });
  box->show();
}

}  // namespace

void SetMessageBoxCaption(const std::string& caption) { g_caption = caption; }

void MessageBox(const std::string& text, MessageIcon icon, Gtk::Window* owner) {
  std::shared_ptr<Gtk::MessageDialog> box = MakeBox(text, icon, owner);
  // Inside the main loop's dispatch a loop of the box's own could wait for ever on whoever is
  // dispatching (an assistive tool's action, a bus call); outside any loop (start-up, before the
  // program's loop runs) nothing else would show the box, so it waits for its answer there.
  if (g_main_depth() > 0) {
    ShowInMainLoop(box);
    return;
  }
  box->run();
}

void ReportFailure(const std::string& description, FailureSource source, Gtk::Window* owner) {
  std::string text = description;
  if (text.empty())
    text = source == FailureSource::MenuOrAccelerator ? "Command failed." : "Internal application error.";
  MessageBox(text, MessageIcon::Error, owner);
}

void MessageBeep() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

}  // namespace platform
