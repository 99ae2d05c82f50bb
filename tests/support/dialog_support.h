// Dialogs and their hyperlink controls as the user meets them: finding a control, pressing a key,
// running a dialog modally while acting on it, the colour and underline a link is drawn with, a
// click on a link and the message box that a failed open shows.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <string>

#include "HyperLink.h"
#include "dialog_base.h"

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

// The control under root that assistive technologies name so (a button's or a check box's
// label), or that has this id in its .ui file; nullptr when there is none.
Gtk::Widget* FindByAccessibleName(Gtk::Widget& root, const std::string& name);
Gtk::Widget* FindById(Gtk::Widget& root, const std::string& id);

// Runs the dialog modally and waits for its end; act is called once the dialog is on screen and
// has the focus, and must end it. Returns how the dialog ended (IDCANCEL when act never ran and a
// guard ended it).
int RunModal(CDialogBase& dialog, const std::function<void()>& act);

// The foreground colour of the control's label (0xffffffff when none is set).
COLORREF DrawnColor(const CHyperLink& link);
bool DrawnUnderlined(const CHyperLink& link);
std::string LinkText(const CHyperLink& link);

// A message box as it was shown.
struct SeenMessageBox {
  bool shown = false;
  std::string text;
  std::string caption;
  bool warningIcon = false;
  bool stopIcon = false;
};

// From now on, answers every message box with OK as soon as it is on the screen and records it.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer();
  ~MessageBoxAnswerer();
  const SeenMessageBox& Seen() const { return m_seen; }

 private:
  static int Poll(void* self);
  SeenMessageBox m_seen;
  unsigned m_source = 0;
};

// Clicks the link with the display's pointer and the first mouse button, over its middle; waits
// until the link has heard the click (false when it did not in time).
bool ClickLink(CHyperLink& link);
