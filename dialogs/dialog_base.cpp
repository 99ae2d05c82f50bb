#include "dialog_base.h"

#include <gtkmm/button.h>

#include "message_box.h"
#include "resource.h"

CDialogBase::CDialogBase(const std::string& templateName, Gtk::Window* parent)
    : m_template(platform::LoadDialogTemplate(templateName)) {
  set_title(m_template.caption);
  set_modal(true);
  set_resizable(false);
  if (!parent) parent = platform::GetMainWindow();
  if (parent) set_transient_for(*parent);
  get_content_area()->pack_start(m_fixed, true, true);
  m_controls = platform::BuildDialogControls(m_template, m_fixed);
  platform::Rect size =
      platform::DialogUnitsToPixels({0, 0, m_template.width, m_template.height}, platform::MeasureBaseUnits(m_fixed));
  m_fixed.set_size_request(size.width, size.height);
  if (auto* ok = dynamic_cast<Gtk::Button*>(GetDlgItem(IDOK))) {
    ok->signal_clicked().connect([this] { OnOK(); });
    if (ok->get_can_default()) set_default(*ok);
  }
  if (auto* cancel = dynamic_cast<Gtk::Button*>(GetDlgItem(IDCANCEL)))
    cancel->signal_clicked().connect([this] { OnCancel(); });
  m_fixed.show_all();
}

Gtk::Widget* CDialogBase::GetDlgItem(int id) const {
  auto control = m_controls.find(id);
  return control == m_controls.end() ? nullptr : control->second;
}

void CDialogBase::EndDialog(int result) {
  m_result = result;
  response(result);
}

int CDialogBase::DoModal() {
  m_result = IDCANCEL;
  bool defaultFocus = OnInitDialog();
  if (defaultFocus) {
    for (const auto& control : Template().controls) {
      if (!control.tabStop) continue;
      if (Gtk::Widget* widget = GetDlgItem(control.id)) widget->grab_focus();
      break;
    }
  }
  int response = run();
  hide();
  // Esc and the close box answer with a GTK response of their own: both mean Cancel.
  return response == IDOK ? IDOK : m_result == IDOK ? IDOK : IDCANCEL;
}
