// The program's modal dialogs: each is the object "dialog" of a GtkBuilder file under "dialogs/"
// in the resources, window and controls alike, made an object of its own class by the builder.
#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>

#include <functional>
#include <memory>
#include <string>

class CDialogBase : public Gtk::Dialog {
 public:
  // Shows the dialog modally over its parent (set_transient_for; without one it stands alone) and
  // returns at once. The dialog never runs a loop of its own: a command may reach us inside another
  // party's dispatch (an assistive tool's action, a bus call), and a loop nested there can wait for
  // ever on that dispatch. When the dialog ends, ended is called with IDOK when OK ended it,
  // IDCANCEL for Cancel, Esc, the close box and its parent's going away.
  void DoModal(std::function<void(int)> ended = {});
  bool IsOpen() const { return m_bOpen; }

 protected:
  explicit CDialogBase(BaseObjectType* dialog);
  // Called once before the dialog is shown.
  virtual void OnInitDialog() {}
  // Every response ends the dialog; a derived class that must keep it open (OK that could not
  // store what it should) answers without calling this.
  void on_response(int response) override;
  void EndDialog(int result);

 private:
  void on_parent_hide();

  bool m_bOpen = false;
  std::function<void(int)> m_ended;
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

// Shows a dialog modally for a command whose handler returns before the dialog ends: the dialog
// keeps itself until it has ended and is then deleted from the main loop; ended, when given, is
// called as it ends. A null dialog (one that could not be built) shows nothing.
void ShowModal(std::unique_ptr<CDialogBase> dialog, std::function<void()> ended = {});

}  // namespace dialogs
