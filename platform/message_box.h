// Modal message boxes, as the program shows its errors and notices to the user.
#pragma once

#include <string>

namespace Gtk {
class Window;
}

namespace platform {

enum class MessageIcon { None, Information, Warning, Error };

// Shows a modal box with one OK button over the owner (or the program's main window when none is
// given), captioned with the application's name. Returns when the user has closed it.
void MessageBox(const std::string& text, MessageIcon icon = MessageIcon::Warning, Gtk::Window* owner = nullptr);

// Where a failed command came from: a menu item or an accelerator, or a control (a toolbar
// button, "Go!").
enum class FailureSource { Command, Control };

// Tells the user that a command failed, in an error box: the failure's own description, or when
// it has none "Command failed." for a menu item or an accelerator and "Internal application
// error." for a control.
void ReportFailure(const std::string& description, FailureSource source = FailureSource::Command);

// The caption of every message box and the owner used when a caller names none.
void SetMessageBoxCaption(const std::string& caption);
void SetMainWindow(Gtk::Window* window);
Gtk::Window* GetMainWindow();

// The alert sound that accompanies a warning.
void MessageBeep();

}  // namespace platform
