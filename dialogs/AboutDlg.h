// The About box: the product's name and version, the rights notice with the author's name as a
// mail link, the update page as a link, and the system requirements.
#pragma once

#include "HyperLink.h"
#include "dialog_base.h"

namespace Gtk {
class Image;
}

class CAboutDlg : public CDialogBase {
 public:
  // Dialog is CAboutDlg or a class derived from it. Null when the box cannot be built.
  template <class Dialog = CAboutDlg>
  static std::unique_ptr<Dialog> Create() {
    return dialogs::LoadDialog<Dialog>("about.ui");
  }

  CAboutDlg(BaseObjectType* dialog, const Glib::RefPtr<Gtk::Builder>& builder);

 protected:
  CHyperLink m_EmailLink;
  CHyperLink m_WebUpdateLink;

 private:
  static void ShowProgramIcon(Gtk::Image& icon);
};
