// The main window: menu bar, a rebar with the toolbar and the address bar, the browser view and a
// one-pane status bar. Its commands are the actions of its "win." group; the menu bar, the toolbar
// and "Go!" name them in res/mainframe.ui, and GTK delivers each to the view or the frame.
#pragma once

#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubar.h>
#include <gtkmm/toolbar.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DownloadBar.h"
#include "ProgressBar.h"
#include "QuorvaneView.h"
#include "StatusBar.h"
#include "browser_frame.h"
#include "dialog_base.h"
#include "find_bar.h"

class CMainFrame : public Gtk::ApplicationWindow, public IBrowserFrame {
 public:
  // services: what the application hands the window's view (see BrowserServices).
  explicit CMainFrame(const BrowserServices& services = {});
  ~CMainFrame() override;

  // Adds the application's commands that the frame's menu and toolbar name ("about") to an
  // action map, the application's.
  static void AddApplicationActions(const Glib::RefPtr<Gio::ActionMap>& actions, const sigc::slot<void()>& onAppAbout);
  // Gives the frame's commands their keys: those of the menus (Ctrl+N: File > New, Ctrl+O: File >
  // Open) and the keys a browser's users know (the address field, history, stop, refresh, close,
  // find, print, zoom, full screen).
  static void InstallAccelerators(const Glib::RefPtr<Gtk::Application>& application);

  // Builds the bars; false (with a trace line) when one could not be built.
  bool OnCreate();

  CQuorvaneView& GetActiveView() { return m_wndView; }

  // IBrowserFrame
  bool OpenInNewWindow() const override;
  void SetAddress(const std::string& url) override;
  void RestoreAddress(const std::string& url) override;
  bool IsWindow() const override { return !m_closed; }
  Gtk::Window& GetWindow() override { return *this; }
  std::unique_ptr<DialogCover> CoverWithDialog() override;

  // What the window shows of the view's page, each connected to the view's signal of that name.
  void SetWindowText(const std::string& caption);
  void DownloadBegin();
  void DownloadEnd();
  void Progress(long progress, long progressMax);
  // What the page has to say in the status pane (the link under the pointer); "" gives the pane
  // back to its idle prompt.
  void SetStatusText(const std::string& text);
  void ShowDownload(const std::shared_ptr<CDownload>& download);

  // Shows a dialog of the window modally (the Preferences dialog, the About box); the window is
  // covered until it ends.
  void ShowModal(std::unique_ptr<CDialogBase> dialog);

  // The bars, for whoever drives the window as a user would (tests among them).
  Gtk::MenuBar& MenuBar() { return m_menuBar; }
  Gtk::Toolbar& ToolBar() { return *m_pToolBar; }
  Gtk::CheckButton& NewWindowBox() { return *m_pNewWindow; }
  Gtk::Entry& AddressField() { return *m_pAddress; }
  Gtk::Button& GoButton() { return *m_pGo; }
  CStatusBar& StatusBar() { return m_wndStatusBar; }
  CProgressBar& ProgressIndicator() { return m_wndProgress; }
  // Made on first use: most windows never search.
  CFindBar& FindBar();
  CDownloadBar& Downloads() { return m_wndDownloads; }

 private:
  bool CreateMenu();
  bool CreateToolBar();
  bool CreateAddressBar();
  bool CreateReBar();
  // The style of the bars, added once for the screen.
  static void AddBarStyle(const Glib::RefPtr<Gdk::Screen>& screen);
  bool CreateStatusBar();
  void ConnectMenuPrompts(Gtk::MenuShell& shell, const Glib::RefPtr<Gio::MenuModel>& model);

  void OnGo();
  void OnFileNew();
  void OnPreferences();
  void on_view_bar(const Glib::RefPtr<Gio::SimpleAction>& action, Gtk::Widget* bar);
  void OnFocusAddress();
  void OnFind();
  void OnToggleFullScreen();
  void on_find_bar_search_mode_changed();
  bool on_window_state_changed(GdkEventWindowState* event);
  // Turns off what a modal dialog covers, and back on when the last cover goes.
  void Cover();
  void Uncover();
  void ShowPrompt(const std::string& prompt);
  void ShowIdlePrompt();
  bool on_delete_event(GdkEventAny* event) override;

  // The share of the pane, in percent, that the bar takes right of "Downloading".
  static constexpr int kDownloadBarSize = 50;

  Gtk::Box m_layout{Gtk::ORIENTATION_VERTICAL};
  Gtk::MenuBar m_menuBar;
  CStatusBar m_wndStatusBar;
  // Lives as long as the frame, placed in the status bar only while a download is reported.
  CProgressBar m_wndProgress{m_wndStatusBar};
  // The modal dialogs that cover the window now, and what their covering turned off (the widgets
  // are the bars', in m_layout). Declared before the view: its dialogs' covers may end as it goes.
  std::shared_ptr<void> m_lifetime = std::make_shared<int>(0);
  int m_covers = 0;
  std::vector<Glib::RefPtr<Gio::SimpleAction>> m_coveredCommands;
  std::vector<Gtk::Widget*> m_coveredTooltips;
  CQuorvaneView m_wndView;
  // Holds the find bar once it exists, between the page and the downloads.
  Gtk::Box m_findSlot;
  std::unique_ptr<CFindBar> m_findBar;
  CDownloadBar m_wndDownloads;
  Glib::RefPtr<Gtk::Builder> m_bars;
  Gtk::Box* m_pReBar = nullptr;
  Gtk::Toolbar* m_pToolBar = nullptr;
  Gtk::CheckButton* m_pNewWindow = nullptr;
  Gtk::Entry* m_pAddress = nullptr;
  Gtk::Button* m_pGo = nullptr;
  Glib::RefPtr<Gio::SimpleAction> m_toolBarShown;
  Glib::RefPtr<Gio::SimpleAction> m_statusBarShown;
  Glib::RefPtr<Gio::SimpleAction> m_findClose;
  Glib::RefPtr<Gio::SimpleAction> m_fullScreen;
  bool m_closed = false;
  // Whether the user has typed into the address field since the program last set its text.
  bool m_addressTyped = false;
  bool m_settingAddress = false;
};
