// The downloads of one window, above the status bar. A download that runs has a row of its own, an
// info bar: the question for a download a page started on its own, then the name and progress with
// Cancel. A download that has ended gives its height back to the page: the ended ones share one
// compact row that says how they went, with a button that opens their list (each with Open and
// Show in Folder, through the desktop's default applications, or why it failed) and Clear.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "download.h"

// One download as the user sees it: in its own info bar while it runs, in the list once it ended.
class CDownloadRow : public Gtk::Box {
 public:
  explicit CDownloadRow(std::shared_ptr<CDownload> download);

  CDownload& Download() { return *m_download; }
  // Finished or failed: the row belongs in the list of ended downloads.
  bool HasEnded() const;
  // What the row says, and its buttons, for whoever drives it as a user would.
  std::string Text() const { return m_text.get_text(); }
  Gtk::Button& SaveButton() { return m_save; }
  Gtk::Button& CancelButton() { return m_cancel; }
  Gtk::Button& OpenButton() { return m_open; }
  Gtk::Button& ShowFolderButton() { return m_showFolder; }
  // Emitted after each change of what the row shows.
  sigc::signal<void()>& signal_changed() { return m_changed; }
  // Emitted once the row has nothing more to show (cancelled).
  sigc::signal<void()>& signal_done() { return m_done; }

 private:
  void Update();
  void on_cancelled_idle() { m_done.emit(); }
  void Launch(const std::string& path);

  std::shared_ptr<CDownload> m_download;
  Gtk::Image m_failedIcon;
  Gtk::Box m_content{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label m_text;
  Gtk::ProgressBar m_progress;
  Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Button m_save{"_Save", true};
  Gtk::Button m_cancel{"_Cancel", true};
  Gtk::Button m_open{"_Open", true};
  Gtk::Button m_showFolder{"Show in _Folder", true};
  std::string m_launchError;
  sigc::signal<void()> m_changed;
  sigc::signal<void()> m_done;
};

class CDownloadBar : public Gtk::Box {
 public:
  CDownloadBar();

  void Add(const std::shared_ptr<CDownload>& download);
  // Every download the window shows, running or in the list, oldest first.
  std::vector<CDownloadRow*> Rows();

  // The row of the ended downloads: what it says, the button that opens their list, the list and
  // the button that clears it.
  Gtk::Box& EndedRow() { return m_ended; }
  std::string EndedSummary() const { return m_endedText.get_text(); }
  Gtk::MenuButton& ListButton() { return m_showList; }
  Gtk::Popover& List() { return m_list; }
  Gtk::Button& ClearButton() { return m_clear; }

 private:
  struct Entry {
    // The info bar of a running download; null once its row is in the list. The row goes first.
    std::unique_ptr<Gtk::InfoBar> bar;
    std::unique_ptr<CDownloadRow> row;
  };

  // Puts a row where its state belongs: its own info bar, or the list.
  void Place(Entry& entry);
  // Draws the row of the ended downloads from the list.
  void UpdateEnded();
  void on_row_changed(CDownloadRow* row);
  void on_row_done(CDownloadRow* row);
  void on_clear_clicked();
  Entry* Find(CDownloadRow* row);

  Gtk::Box m_running{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box m_ended{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image m_endedIcon;
  Gtk::Label m_endedText;
  Gtk::MenuButton m_showList;
  Gtk::Button m_clear{"C_lear", true};
  Gtk::Popover m_list;
  Gtk::ScrolledWindow m_listScroll;
  Gtk::Box m_listRows{Gtk::ORIENTATION_VERTICAL, 12};
  // Last, so that the rows go before the boxes that hold them.
  std::list<Entry> m_entries;
};
