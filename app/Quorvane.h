// The application object: the start-up sequence of every instance, the application's commands
// and its ending.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QuorvaneDoc.h"
#include "ServerModule.h"
#include "app_lock.h"
#include "command_line.h"
#include "command_router.h"

class CMainFrame;

class CQuorvaneApp : public platform::CommandTarget {
 public:
  CQuorvaneApp();
  ~CQuorvaneApp() override;

  // The argument vector and the show command this process was started with.
  void SetStartup(std::vector<std::string> argv, int showCommand);

  // Runs the start-up sequence. False ends the process at once with ExitInstance's code.
  bool InitInstance();
  // Runs the message loop until the instance ends.
  void Run();
  // Stops what start-up started; the result is the process's exit code.
  int ExitInstance();

  std::string GetInitialURL() const { return m_strInitialURL; }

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
  // Each object that clients hold is one hold on the application.
  CServerModule m_server{platform::OleLockApp, platform::OleUnlockApp};
  std::string m_strInitialURL;
  std::vector<std::string> m_argv;
  int m_showCommand = 1;
  CommandLineInfo m_cmdInfo;
  int m_exitCode = 0;
  std::unique_ptr<CQuorvaneDoc> m_pDocument;
  std::unique_ptr<CMainFrame> m_pMainWnd;
};

extern CQuorvaneApp theApp;
