#include "AboutDlg.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/image.h>

#include "res_bundle.h"
#include "trace.h"

namespace {

// The deployment's targets, given by the build.
constexpr const char* kUpdateTarget = QUORVANE_UPDATE_URL;
constexpr const char* kMailTarget = QUORVANE_MAIL_TARGET;

}  // namespace

// The links take their own texts as targets when they are attached, the author's name first;
// then each gets its real target.
CAboutDlg::CAboutDlg(BaseObjectType* dialog, const Glib::RefPtr<Gtk::Builder>& builder) : CDialogBase(dialog) {
  Gtk::Widget *email = nullptr, *webUpdate = nullptr;
  Gtk::Image* icon = nullptr;
  builder->get_widget("email", email);
  builder->get_widget("web_update", webUpdate);
  builder->get_widget("icon", icon);
  m_EmailLink.SubclassWindow(email);
  m_WebUpdateLink.SubclassWindow(webUpdate);
  m_WebUpdateLink.SetTarget(kUpdateTarget);
  m_EmailLink.SetTarget(kMailTarget);
  ShowProgramIcon(*icon);
}

// The image names the size the box shows the icon at.
void CAboutDlg::ShowProgramIcon(Gtk::Image& icon) {
  int side = icon.property_pixel_size();
  // Decoding the image needs the desktop's image loaders; without them the box shows no icon.
  try {
    icon.set(Gdk::Pixbuf::create_from_resource(QUORVANE_RESOURCE_ROOT "images/quorvane.png", side, side, true));
  } catch (const Glib::Error& error) {
    platform::Trace("The About box shows no icon: %s\n", error.what().c_str());
  }
}
