#include "dialog_base.h"

#include <glibmm/main.h>

#include <utility>

#include "res_bundle.h"
#include "resource.h"
#include "trace.h"

CDialogBase::CDialogBase(BaseObjectType* dialog) : Gtk::Dialog(dialog) {
  // GtkDialog answers the close box and Esc with a response and then lets the window be
  // destroyed; the dialog object owns its window, so it is only hidden, by EndDialog.
  signal_delete_event().connect([](GdkEventAny*) { return true; });
}

void CDialogBase::DoModal(std::function<void(int)> ended) {
  // A dialog left over a window that has gone would hold the user's attention for nothing.
  if (Gtk::Window* parent = get_transient_for())
    parent->signal_hide().connect(sigc::mem_fun(*this, &CDialogBase::on_parent_hide));
  m_ended = std::move(ended);
  m_bOpen = true;
  OnInitDialog();
  set_modal(true);
  show();
}

void CDialogBase::on_response(int response) { EndDialog(response == Gtk::RESPONSE_OK ? IDOK : IDCANCEL); }

void CDialogBase::EndDialog(int result) {
  if (!std::exchange(m_bOpen, false)) return;
  hide();
  if (std::function<void(int)> ended = std::move(m_ended)) ended(result);
}

void CDialogBase::on_parent_hide() { EndDialog(IDCANCEL); }

namespace dialogs {

Glib::RefPtr<Gtk::Builder> LoadBuilder(const std::string& file) {
  try {
    return Gtk::Builder::create_from_resource(QUORVANE_RESOURCE_ROOT "dialogs/" + file);
  } catch (const Glib::Error& error) {
    platform::Trace("The dialog %s cannot be built: %s\n", file.c_str(), error.what().c_str());
    return {};
  }
}

void ShowModal(std::unique_ptr<CDialogBase> dialog, std::function<void()> ended) {
  if (!dialog) return;
  // The dialog's own handler is still running when it ends: it is deleted afterwards.
  std::shared_ptr<CDialogBase> owned(dialog.release());
  owned->DoModal([owned, ended = std::move(ended)](int) {
    if (ended) ended();
    Glib::signal_idle().connect_once([owned] {});
  });
}

}  // namespace dialogs
