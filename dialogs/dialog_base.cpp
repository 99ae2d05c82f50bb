#include "dialog_base.h"

#include "message_box.h"
#include "res_bundle.h"
#include "resource.h"
#include "trace.h"

int CDialogBase::DoModal() {
  if (!get_transient_for())
    if (Gtk::Window* main = platform::GetMainWindow()) set_transient_for(*main);
  OnInitDialog();
  int response = run();
  hide();
  return response == Gtk::RESPONSE_OK ? IDOK : IDCANCEL;
}

namespace dialogs {

Glib::RefPtr<Gtk::Builder> LoadBuilder(const std::string& file) {
  try {
    return Gtk::Builder::create_from_resource(QUORVANE_RESOURCE_ROOT "dialogs/" + file);
  } catch (const Glib::Error& error) {
    platform::Trace("The dialog %s cannot be built: %s\n", file.c_str(), error.what().c_str());
    return {};
  }
}

}  // namespace dialogs
