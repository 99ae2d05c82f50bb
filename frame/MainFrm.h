// The main window: menu, a rebar with the toolbar and the address bar, the browser view and a
// one-pane status bar. It handles Go and File > New itself and routes every other command to the
// view first, then to itself, then to the application.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/fixed.h>
#include <gtkmm/menubar.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

#include "ProgressBar.h"
#include "QuorvaneView.h"
#include "StatusBar.h"
#include "browser_frame.h"
#include "command_router.h"

class CMainFrame : public Gtk::Window, public IBrowserFrame, public platform::CommandTarget {
 public:
  // appTarget takes the commands that neither the view nor the frame handles.
  explicit CMainFrame(platform::CommandTarget* appTarget);
  ~CMainFrame() override;

  // Builds the bars; false (with a trace line) when one could not be built.
  bool OnCreate();

  CQuorvaneView& GetActiveView() { return m_wndView; }

  // Runs a command through the routing chain, as a menu item, an accelerator or a control sends it.
  bool OnCommand(unsigned id, platform::CommandSource source);

  // IBrowserFrame
  bool OpenInNewWindow() const override;
  void SetAddress(const std::string& url) override;
  void SetWindowText(const std::string& caption) override;
  bool IsWindow() const override { return !m_closed; }
  void DownloadBegin() override;
  void DownloadEnd() override;
  void Progress(long progress, long progressMax) override;
  Gtk::Window& GetWindow() override { return *this; }

  // The bars, for whoever drives the window as a user would (tests among them).
  Gtk::CheckButton& NewWindowBox() { return *m_pNewWindow; }
  Gtk::Entry& AddressField() { return *m_pAddress; }
  Gtk::Button& GoButton() { return *m_pGo; }
  CStatusBar& StatusBar() { return m_wndStatusBar; }
  CProgressBar& ProgressIndicator() { return m_wndProgress; }

  // Called when the user closes the window; the application decides what ending means.
  void SetCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

 private:
  bool CreateMenu();
  bool CreateToolBar();
  bool CreateAddressBar();
  bool CreateReBar();
  bool CreateStatusBar();

  void OnGo();
  void OnFileNew();
  void OnPreferences();
  void ShowPrompt(unsigned id);
  void ShowIdlePrompt();
  bool on_delete_event(GdkEventAny* event) override;

  // The share of the pane, in percent, that the bar takes right of "Downloading".
  static constexpr int kDownloadBarSize = 50;

  // First, so that it goes last: it lives as long as the frame, placed in the status bar only
  // while a download is reported.
  CProgressBar m_wndProgress;
  platform::CommandTarget* m_appTarget;
  Gtk::Box m_layout{Gtk::ORIENTATION_VERTICAL};
  Gtk::MenuBar m_menuBar;
  CStatusBar m_wndStatusBar;
  Gtk::Toolbar m_wndToolBar;
  Gtk::Box m_wndReBar{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Fixed m_wndAddressBar;
  CQuorvaneView m_wndView;
  Gtk::CheckButton* m_pNewWindow = nullptr;
  Gtk::Entry* m_pAddress = nullptr;
  Gtk::Button* m_pGo = nullptr;
  Glib::RefPtr<Gtk::AccelGroup> m_accelerators;
  std::function<void()> m_closeHandler;
  bool m_closed = false;
};
