// A modal dialog built from a template of the program's resources: its controls laid out from
// the template's dialog units, OK and Cancel wired to end it.
#pragma once

#include <gtkmm/dialog.h>
#include <gtkmm/fixed.h>

#include <map>
#include <string>

#include "dialog_template.h"

class CDialogBase : public Gtk::Dialog {
 public:
  // templateName names a file under "dialogs/" in the resources.
  explicit CDialogBase(const std::string& templateName, Gtk::Window* parent = nullptr);

  // Runs the dialog modally over its parent (the main window when none was given); returns the
  // id of the button that ended it (IDOK, IDCANCEL), IDCANCEL for Esc and the close box.
  int DoModal();

  Gtk::Widget* GetDlgItem(int id) const;

 protected:
  // Called once before the dialog is shown; returns whether the default focus should be set.
  virtual bool OnInitDialog() { return true; }
  // OK and Cancel end the dialog with their ids.
  virtual void OnOK() { EndDialog(1); }
  virtual void OnCancel() { EndDialog(2); }
  void EndDialog(int result);

  const platform::DialogTemplate& Template() const { return m_template; }

 private:
  platform::DialogTemplate m_template;
  Gtk::Fixed m_fixed;
  std::map<int, Gtk::Widget*> m_controls;
  int m_result = 2;
};
