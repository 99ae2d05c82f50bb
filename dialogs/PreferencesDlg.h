// The Preferences dialog: the one setting, whether the new instances the program launches start
// minimised. It reads the stored value each time it opens and writes it only on OK.
#pragma once

#include "dialog_base.h"

class CPreferencesDlg : public CDialogBase {
 public:
  explicit CPreferencesDlg(Gtk::Window* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  // Copies between the member and the check box: from the box when saveAndValidate, else to it.
  void DoDataExchange(bool saveAndValidate);

  bool m_bOpenNewMinimized = false;
};
