#include "PreferencesDlg.h"

#include <gtkmm/grid.h>

#include "profile.h"
#include "settings.h"

CPreferencesDlg::CPreferencesDlg(BaseObjectType* dialog, const Glib::RefPtr<Gtk::Builder>& builder)
    : CDialogBase(dialog) {
  builder->get_widget("open_new_minimized", m_pOpenNewMinimized);
  // The keyboard meets OK first, then the setting, then Cancel, as this dialog always had it;
  // GTK's own order would follow the layout, setting first.
  Gtk::Grid* controls = nullptr;
  Gtk::Widget *ok = nullptr, *group = nullptr, *cancel = nullptr;
  builder->get_widget("controls", controls);
  builder->get_widget("ok", ok);
  builder->get_widget("group", group);
  builder->get_widget("cancel", cancel);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  controls->set_focus_chain({ok, group, cancel});
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Other running instances share the profile, so the value is read afresh at every opening.
void CPreferencesDlg::OnInitDialog() {
  m_pOpenNewMinimized->set_active(IsSettingOn(platform::GetProfileString(kSettingsSection, kOpenNewWindowsMinimized)));
}

// Written on every OK, changed or not, so the last OK of any instance wins.
void CPreferencesDlg::OnOK() {
  bool openNewMinimized = m_pOpenNewMinimized->get_active();
  platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, openNewMinimized ? "TRUE" : "FALSE");
}

void CPreferencesDlg::on_response(int response) {
  if (response == Gtk::RESPONSE_OK) OnOK();
  CDialogBase::on_response(response);
}
