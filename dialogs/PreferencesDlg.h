// The Preferences dialog: the one setting, whether the new instances the program launches start
// minimised. It reads the stored value each time it opens and writes it only on OK.
#pragma once

#include <gtkmm/checkbutton.h>

#include "dialog_base.h"

class CPreferencesDlg : public CDialogBase {
 public:
  // Null when the dialog cannot be built.
  static std::unique_ptr<CPreferencesDlg> Create() { return dialogs::LoadDialog<CPreferencesDlg>("preferences.ui"); }

  CPreferencesDlg(BaseObjectType* dialog, const Glib::RefPtr<Gtk::Builder>& builder);

 protected:
  void OnInitDialog() override;
  // Stores the check box's state; false when it could not be stored.
  bool OnOK();
  void on_response(int response) override;

 private:
  Gtk::CheckButton* m_pOpenNewMinimized = nullptr;
};
