// What the view needs of the window that holds it. The frame implements this, so the view never
// names the frame's class.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

class CDownload;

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
  // The caption of the main window; IsWindow is false once the window is gone.
  virtual void SetWindowText(const std::string& caption) = 0;
  virtual bool IsWindow() const = 0;
  // The download reports of the visible control.
  virtual void DownloadBegin() = 0;
  virtual void DownloadEnd() = 0;
  virtual void Progress(long progress, long progressMax) = 0;
  // What the page has to say in the status pane (the link under the pointer); "" gives the pane
  // back to its idle prompt.
  virtual void SetStatusText(const std::string& text) = 0;
  // Shows a file download of the visible control, from its question or progress to its end.
  virtual void ShowDownload(const std::shared_ptr<CDownload>& download) = 0;
  // The top-level window, as the owner of the view's dialogs.
  virtual Gtk::Window& GetWindow() = 0;
  // Called as a modal dialog of the window opens; the window is covered while the result lives:
  // the commands that would open another dialog or act on the page are off, and the bars show no
  // tooltips.
  virtual std::unique_ptr<DialogCover> CoverWithDialog() = 0;
};
