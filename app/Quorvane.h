// The application object: the start-up sequence of every instance, the application's commands
// and its ending.
#pragma once

#include <giomm/simpleactiongroup.h>

#include <memory>
#include <string>
#include <vector>

#include "QuorvaneDoc.h"
#include "command_line.h"

class CMainFrame;

class CQuorvaneApp {
 public:
  CQuorvaneApp();
  ~CQuorvaneApp();

  // The argument vector and the show command this process was started with.
  void SetStartup(std::vector<std::string> argv, int showCommand);

  // Runs the start-up sequence. False ends the process at once with ExitInstance's code.
  bool InitInstance();
  // Runs the message loop until the instance ends.
  void Run();
  // Stops what start-up started; the result is the process's exit code.
  int ExitInstance();

  std::string GetInitialURL() const { return m_strInitialURL; }

  // The application's own commands ("about"), which the main window shows as "app.".
  Glib::RefPtr<Gio::SimpleActionGroup> Actions();

 protected:
  bool InitComServer();
  void EnsureDefaultSettings();

 private:
  bool EnableControlContainer();
  bool OnFileNew();
  bool FailToCreateWindow();
  void OnAppAbout();
  void OnMainWindowClosed();
  void OnReleaseAllObjects();
  void Fail(int exitCode, const std::string& message);

  bool m_bComServerStarted = false;
  std::string m_strInitialURL;
  std::vector<std::string> m_argv;
  int m_showCommand = 1;
  CommandLineInfo m_cmdInfo;
  int m_exitCode = 0;
  Glib::RefPtr<Gio::SimpleActionGroup> m_actions;
  std::unique_ptr<CQuorvaneDoc> m_pDocument;
  std::unique_ptr<CMainFrame> m_pMainWnd;
};

extern CQuorvaneApp theApp;
