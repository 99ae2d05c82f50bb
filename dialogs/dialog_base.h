// The program's modal dialogs: each is the object "dialog" of a GtkBuilder file under "dialogs/"
// in the resources, window and controls alike, made an object of its own class by the builder.
#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>

#include <memory>
#include <string>

class CDialogBase : public Gtk::Dialog {
 public:
  // Runs the dialog modally over its parent (the main window when it has none); returns IDOK
  // when OK ended it, IDCANCEL for Cancel, Esc and the close box.
  int DoModal();

 protected:
  explicit CDialogBase(BaseObjectType* dialog) : Gtk::Dialog(dialog) {}
  // Called once before the dialog is shown.
  virtual void OnInitDialog() {}
};

namespace dialogs {

// The builder of "dialogs/<file>"; null, with a trace line, when the file cannot be read.
Glib::RefPtr<Gtk::Builder> LoadBuilder(const std::string& file);

// The object "dialog" of "dialogs/<file>" as a Dialog, whose constructor takes the C object and
// the builder. Null when the file cannot be read.
template <class Dialog>
std::unique_ptr<Dialog> LoadDialog(const std::string& file) {
  Glib::RefPtr<Gtk::Builder> builder = LoadBuilder(file);
  Dialog* dialog = nullptr;
  if (builder) builder->get_widget_derived("dialog", dialog);
  return std::unique_ptr<Dialog>(dialog);
}

}  // namespace dialogs
