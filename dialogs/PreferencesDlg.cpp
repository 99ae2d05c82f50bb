#include "PreferencesDlg.h"

#include <gtkmm/checkbutton.h>

#include "profile.h"
#include "resource.h"
#include "settings.h"

CPreferencesDlg::CPreferencesDlg(Gtk::Window* parent) : CDialogBase("preferences.dlg", parent) {}

void CPreferencesDlg::DoDataExchange(bool saveAndValidate) {
  auto* box = dynamic_cast<Gtk::CheckButton*>(GetDlgItem(IDC_OPEN_NEW_MINIMIZED));
  if (!box) return;
  if (saveAndValidate)
    m_bOpenNewMinimized = box->get_active();
  else
    box->set_active(m_bOpenNewMinimized);
}

// Other running instances share the profile, so the value is read afresh at every opening.
bool CPreferencesDlg::OnInitDialog() {
  m_bOpenNewMinimized = IsSettingOn(platform::GetProfileString(kSettingsSection, kOpenNewWindowsMinimized));
  DoDataExchange(false);
  return true;
}

// Written on every OK, changed or not, so the last OK of any instance wins.
void CPreferencesDlg::OnOK() {
  DoDataExchange(true);
  platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, m_bOpenNewMinimized ? "TRUE" : "FALSE");
  CDialogBase::OnOK();
}
