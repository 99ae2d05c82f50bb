// Modal message boxes, as the program shows its errors and notices to the user.
#pragma once

#include <string>

namespace Gtk {
class Window;
}

namespace platform {

enum class MessageIcon { None, Information, Warning, Error };

// Shows a modal box with one OK button over the owner (standing alone when there is none),
// captioned with the application's name. Called from the main loop, it returns at once and the box
// goes when the user closes it: no loop of its own runs under whoever dispatched the call. Called
// where no loop runs (start-up), it returns when the user has closed the box.
void MessageBox(const std::string& text, MessageIcon icon = MessageIcon::Warning, Gtk::Window* owner = nullptr);

// Where a failure arose, which decides what its box says when the failure has no description.
enum class FailureSource { MenuOrAccelerator, Other };

// Reports a failed command or control call: a box with the stop icon showing the description, or
// when it is empty "Command failed." for a menu item or an accelerator and "Internal application
// error." for anything else (a toolbar button and "Go!" among them). The program goes on.
void ReportFailure(const std::string& description, FailureSource source = FailureSource::Other,
                   Gtk::Window* owner = nullptr);

// The caption of every message box.
void SetMessageBoxCaption(const std::string& caption);

// The alert sound that accompanies a warning.
void MessageBeep();

}  // namespace platform
