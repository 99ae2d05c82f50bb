// A whole browser window in the test process, made by the program's start-up: the frame with its
// bars and view on a real engine, in its application with the frame's accelerators.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MainFrm.h"
#include "Quorvane.h"
#include "engine_setup.h"

typedef struct _WebKitWebView WebKitWebView;

// The engine view of a control, for looking into its page; null until the view exists.
WebKitWebView* EngineViewOf(CWebBrowser2& control);

// What the windows made from now on start for a new instance ("": the program itself), and their
// number in a chain of page launches, as an instance that a page started would have it (0: the
// first).
void SetLaunchProgramOfNewWindows(const std::string& program);
void SetLaunchGenerationOfNewWindows(int generation);

// The engine of the test process, configured as the program configures its own, which every window
// made here shares (as the program's windows each have theirs): the tests' main sets it before the
// first test and drops it after the last.
void SetTestEngine(std::shared_ptr<ProgramEngine> engine);
WebEngine& TestEngine();

class BrowserWindow {
 public:
  // Creates and shows the window and sends it to initialUrl (home when empty).
  explicit BrowserWindow(const std::string& initialUrl = "");
  ~BrowserWindow();

  CQuorvaneApp& App() { return *m_app; }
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

  // Runs a script in the page and waits for it to have run; its value as text ("" for none).
  std::string RunScript(const std::string& script);

 private:
  std::unique_ptr<CQuorvaneApp> m_app;
  CMainFrame* m_frame = nullptr;
};
