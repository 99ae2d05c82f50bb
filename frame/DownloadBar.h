// The downloads of one window, each an info bar above the status bar: the question for a download
// a page started on its own, then the name and progress with Cancel, and at the end Open and Show
// in Folder (through the desktop's default applications) or why it failed.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "download.h"

class CDownloadRow : public Gtk::InfoBar {
 public:
  explicit CDownloadRow(std::shared_ptr<CDownload> download);

  CDownload& Download() { return *m_download; }
  // What the row says, and its buttons, for whoever drives it as a user would.
  std::string Text() const { return m_text.get_text(); }
  Gtk::Button& SaveButton() { return *m_save; }
  Gtk::Button& CancelButton() { return *m_cancel; }
  Gtk::Button& OpenButton() { return *m_open; }
  Gtk::Button& ShowFolderButton() { return *m_showFolder; }
  // Emitted once the row has nothing more to show (cancelled, or closed by the user).
  sigc::signal<void()>& signal_done() { return m_done; }

 private:
  enum Response { kSave = 1, kCancel, kOpen, kShowFolder };

  void Update();
  void on_info_bar_response(int response);
  void on_cancelled_idle() { m_done.emit(); }
  void Launch(const std::string& path);

  std::shared_ptr<CDownload> m_download;
  Gtk::Box m_content{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label m_text;
  Gtk::ProgressBar m_progress;
  Gtk::Button* m_save = nullptr;
  Gtk::Button* m_cancel = nullptr;
  Gtk::Button* m_open = nullptr;
  Gtk::Button* m_showFolder = nullptr;
  std::string m_launchError;
  sigc::signal<void()> m_done;
};

class CDownloadBar : public Gtk::Box {
 public:
  CDownloadBar();

  void Add(const std::shared_ptr<CDownload>& download);
  // The rows shown, oldest first.
  std::vector<CDownloadRow*> Rows();

 private:
  void on_row_done(CDownloadRow* row);

  std::list<std::unique_ptr<CDownloadRow>> m_rows;
};
