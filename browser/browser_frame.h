// What the view needs of the window that holds it: the address field, the "New Window" box, the
// window as the owner of dialogs. The frame implements this, so the view never names the frame's
// class; what the window shows of the page (caption, progress, status text, downloads, find) it
// hears from the view's signals.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Gtk {
class Window;
}

// Held while a modal dialog covers the window (IBrowserFrame::CoverWithDialog); the window is
// uncovered when the last cover goes.
class DialogCover {
 public:
  explicit DialogCover(std::function<void()> uncover) : m_uncover(std::move(uncover)) {}
  ~DialogCover() {
    if (m_uncover) m_uncover();
  }
  DialogCover(const DialogCover&) = delete;
  DialogCover& operator=(const DialogCover&) = delete;

 private:
  std::function<void()> m_uncover;
};

class IBrowserFrame {
 public:
  virtual ~IBrowserFrame() = default;

  // Whether the address bar's "New Window" box is checked, read live.
  virtual bool OpenInNewWindow() const = 0;
  // Replaces the address field's text.
  virtual void SetAddress(const std::string& url) = 0;
  // Puts url (the address of the page on screen) back into the address field, unless the user has
  // typed into the field since the last SetAddress.
  virtual void RestoreAddress(const std::string& url) = 0;
  // False once the window is gone.
  virtual bool IsWindow() const = 0;
  // The top-level window, as the owner of the view's dialogs.
  virtual Gtk::Window& GetWindow() = 0;
  // Called as a modal dialog of the window opens; the window is covered while the result lives:
  // the commands that would open another dialog or act on the page are off, and the bars show no
  // tooltips.
  virtual std::unique_ptr<DialogCover> CoverWithDialog() = 0;
};
