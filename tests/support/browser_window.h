// A whole browser window in the test process: the frame with its bars and view on a real engine,
// in an application that gives it the frame's accelerators.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MainFrm.h"

class BrowserWindow {
 public:
  // Creates and shows the window and sends it to initialUrl (home when empty).
  explicit BrowserWindow(const std::string& initialUrl = "");
  ~BrowserWindow();

  CMainFrame& Frame() { return *m_frame; }
  CQuorvaneView& View() { return m_frame->GetActiveView(); }
  std::string Title() const { return m_frame->get_title(); }
  std::string Address() { return m_frame->AddressField().get_text(); }
  // The URL the engine shows now.
  std::string EngineUri();

  // Waits until the visible control has finished loading and the engine shows a URL for which
  // pred holds (default: any).
  bool WaitForLoad(const std::string& uri, int timeoutMs = 30000);
  bool WaitForTitle(const std::string& title, int timeoutMs = 30000);

  // Types into the address field and clicks "Go!" as a user would.
  void TypeAndGo(const std::string& text);
  // Runs one of the window's commands, an action of its "win." group ("back", "new", ...).
  void Command(const std::string& action);

  // Runs a script in the page and waits for it to have run.
  void RunScript(const std::string& script);

 private:
  std::unique_ptr<CMainFrame> m_frame;
};
