#include "AboutDlg.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/container.h>
#include <gtkmm/image.h>

#include <algorithm>

#include "res_bundle.h"
#include "resource.h"
#include "trace.h"

namespace {

// The deployment's targets, given by the build.
constexpr const char* kUpdateTarget = QUORVANE_UPDATE_URL;
constexpr const char* kMailTarget = QUORVANE_MAIL_TARGET;

}  // namespace

CAboutDlg::CAboutDlg() : CDialogBase("about.dlg") {}

void CAboutDlg::DoDataExchange() {
  m_EmailLink.SubclassWindow(GetDlgItem(IDC_EMAIL));
  m_WebUpdateLink.SubclassWindow(GetDlgItem(IDC_WEB_UPDATE));
}

bool CAboutDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  DoDataExchange();
  ShowProgramIcon();
  m_WebUpdateLink.SetTarget(kUpdateTarget);
  m_EmailLink.SetTarget(kMailTarget);
  return true;
}

// The icon control has no id of its own: it is found among the dialog's controls by its template
// name and shows the program's icon at the control's size.
void CAboutDlg::ShowProgramIcon() {
  Gtk::Widget* ok = GetDlgItem(IDOK);
  auto* controls = ok ? ok->get_parent() : nullptr;
  if (!controls) return;
  for (Gtk::Widget* child : controls->get_children()) {
    auto* image = dynamic_cast<Gtk::Image*>(child);
    if (!image || image->get_name() != "Icon") continue;
    int width = 0, height = 0;
    image->get_size_request(width, height);
    int side = std::max(1, std::min(width, height));
    // Decoding the image needs the desktop's image loaders; without them the box shows no icon.
    try {
      image->set(Gdk::Pixbuf::create_from_resource(QUORVANE_RESOURCE_ROOT "images/quorvane.png", side, side, true));
    } catch (const Glib::Error& error) {
      platform::Trace("The About box shows no icon: %s\n", error.what().c_str());
    }
  }
}
