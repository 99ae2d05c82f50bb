#include "PreferencesDlg.h"

#include "message_box.h"
#include "profile.h"
#include "settings.h"

// The keyboard follows the layout: the setting, then OK, then Cancel; the focus starts on OK.
CPreferencesDlg::CPreferencesDlg(BaseObjectType* dialog, const Glib::RefPtr<Gtk::Builder>& builder)
    : CDialogBase(dialog) {
  builder->get_widget("open_new_minimized", m_pOpenNewMinimized);
}

// Other running instances share the profile, so the value is read afresh at every opening.
void CPreferencesDlg::OnInitDialog() {
  m_pOpenNewMinimized->set_active(IsSettingOn(platform::GetProfileString(kSettingsSection, kOpenNewWindowsMinimized)));
}

// Written on every OK, changed or not, so the last OK of any instance wins.
bool CPreferencesDlg::OnOK() {
  bool openNewMinimized = m_pOpenNewMinimized->get_active();
  return platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, openNewMinimized ? "TRUE" : "FALSE");
}

// A setting that could not be stored is said, and the dialog stays open with the user's choice,
// so that OK can be tried again once the cause is mended, or the change given up with Cancel.
void CPreferencesDlg::on_response(int response) {
  if (response == Gtk::RESPONSE_OK && !OnOK()) {
    platform::MessageBox(
        "Unable to save the preferences in\n" + platform::ProfilePath() + "\n\nThe setting was not changed.",
        platform::MessageIcon::Error, this);
    return;
  }
  CDialogBase::on_response(response);
}
