// The application object: the start-up sequence of every instance, the application's commands
// and its ending. The process lives as long as GLib's application is held: by the main window
// while it is open and by each object that outside clients use.
#pragma once

#include <giomm/application.h>
#include <sigc++/trackable.h>

#include <memory>
#include <string>
#include <vector>

#include "QuorvaneDoc.h"
#include "command_line.h"
#include "launcher.h"

class CMainFrame;
class DatabaseLeases;
class PageChannels;
class PageStorage;
class StorageSync;
struct ProgramEngine;
class CServerModule;
namespace session {
class CookieSync;
class SessionPeers;
}  // namespace session

// Trackable: the slots it gives the application and the window (which may outlive it, the window
// waiting to be destroyed from the main loop) go with it.
class CQuorvaneApp : public sigc::trackable {
 public:
  // argv: the process's argument vector; showCommand: the show state a launching instance asked
  // for (platform::SW_SHOWNORMAL or SW_MINIMIZE).
  // handoverChannel: the channel a launching instance handed over (session::TakeHandoverChannel),
  // -1 for none; launchGeneration: this instance's number in a chain of page launches
  // (launch::TakeStartupLaunchGeneration).
  CQuorvaneApp(std::vector<std::string> argv, int showCommand, int handoverChannel = -1, int launchGeneration = 0);
  ~CQuorvaneApp();
  CQuorvaneApp(const CQuorvaneApp&) = delete;
  CQuorvaneApp& operator=(const CQuorvaneApp&) = delete;

  // Runs the instance as GLib runs an application, and ends it: the result is the process's exit
  // code. The start-up comes through the application's signals: "handle-local-options" takes the
  // program's switches (those that end the instance at once end it there, before anything is
  // registered) and opens the bus server, the display and the engine; "startup" adds the
  // application's actions; "activate" makes the window, or makes a served-only instance wait for
  // its first client. The main loop then runs until nothing holds the application any more.
  int Run();
  // The same start-up without the main loop, for a host that runs the loop itself (the tests).
  // False when the instance ends at once, with ExitInstance's code.
  bool InitInstance();
  // Stops what start-up started; the result is the process's exit code.
  int ExitInstance();

  std::string GetInitialURL() const { return m_strInitialURL; }
  // The main window, null before start-up has made it and after it was closed.
  CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }
  // localStorage kept in step, for the link to the other instances; null without web data.
  StorageSync* GetStorageSync() const { return m_storageSync.get(); }
  // Names the per-user profile after the maker and the application's title (a start-up step; a
  // test that writes the setting before it makes a window takes it first).
  static void ChooseProfile();

  // Uses an engine made before start-up (a test host's, which every application it makes shares)
  // in place of configuring one of the instance's own.
  void ShareEngine(std::shared_ptr<ProgramEngine> engine) { m_engine = std::move(engine); }

  // How the windows start new instances (a process that hosts a window without being the program
  // names the program to start).
  Launcher& GetLauncher() { return m_launcher; }

  // GLib's application: its "app." actions and its holds.
  const Glib::RefPtr<Gio::Application>& Application() const { return m_application; }

 protected:
  // Prints the usage or the version for "-h"/"--help"/"--version", or what is wrong with a switch
  // the program does not know (ending with kBadSwitchExitCode); true when it did, and the instance
  // ends then.
  bool HandleTextSwitch();
  // Registers or unregisters the program for "RegServer"/"UnregServer". True when the command
  // line asked for it, and the instance ends then, whatever the result.
  bool HandleRegistrationSwitch();
  // Offers the served class on the session bus; false when there is no session bus.
  bool StartBusServer();
  // Opens the display and configures the web engine, which every window needs.
  bool OpenDisplayAndEngine();
  void EnsureDefaultSettings();
  // Creates the document, the main window and its view, sent to the initial URL.
  bool CreateMainWindow();
  // Shows the main window in the show state the process was started with.
  void ShowMainWindow();
  // Joins the running instances of the user as one web session: their link, and the engine's
  // cookies (those handed over at launch in place before the first page is asked for).
  void JoinSession();
  // SIGTERM, SIGINT and SIGHUP end the instance as File > Exit does. They arrive through the main
  // loop (GLib's signal sources), so the ending runs as any command does, never in a signal handler.
  void HandleEndingSignals();

 private:
  // Makes GLib's application of the kind the command line asks for, its signals connected.
  void CreateApplication();
  // GLib's application takes its command line (the set-up below), starts (its actions) and is
  // activated (the window, or the wait for the first client).
  int OnHandleLocalOptions(const Glib::RefPtr<Glib::VariantDict>& options);
  // The instance's set-up before the application registers; false when the instance ends at once.
  bool SetUpInstance();
  void OnStartup();
  void OnActivate();
  void AddApplicationActions();
  void OnAppAbout();
  void OnMainWindowHidden();
  void DestroyClosedWindow();
  void OnEndingSignal();
  void HoldForClient();
  void ReleaseForClient();
  void WaitForFirstObject();
  void OnNobodyCame();
  void Quit(int exitCode);
  void Fail(int exitCode, const std::string& message);

  std::vector<std::string> m_argv;
  int m_showCommand;
  int m_handoverChannel;
  CommandLineInfo m_cmdInfo;
  Launcher m_launcher;
  std::string m_strInitialURL;
  int m_exitCode = 0;
  // Whether the window draws with the GPU (see graphics_stack.h).
  bool m_hardwareAcceleration = false;
  // An instance started to serve objects waits for its first one: held until then, or until its
  // grace period ends with nobody having come.
  bool m_bWaitingForFirstObject = false;
  sigc::connection m_graceTimer;
  // The objects and locks that clients hold.
  unsigned m_clientHolds = 0;
  // Whether GLib ran the application (which shuts it down as the run ends).
  bool m_bRan = false;
  // Whether the activation made the main window.
  bool m_bWindowMade = false;
  // The main loop's sources of the ending signals, removed at the end so that a test host that
  // makes several applications gets the signals' usual meaning back.
  std::vector<unsigned> m_signalSources;
  sigc::connection m_endingIdle;
  Glib::RefPtr<Gio::Application> m_application;
  // The web engine of the instance's windows, made as the display opens.
  std::shared_ptr<ProgramEngine> m_engine;
  std::unique_ptr<CServerModule> m_server;
  std::unique_ptr<session::SessionPeers> m_peers;
  std::unique_ptr<session::CookieSync> m_cookieSync;
  std::unique_ptr<CQuorvaneDoc> m_pDocument;
  std::unique_ptr<CMainFrame> m_pMainWnd;
  // The window that was closed, with its document, until the main loop destroys them (or the
  // instance ends first): its views call back into the services below while they go.
  std::unique_ptr<CMainFrame> m_closedWnd;
  std::unique_ptr<CQuorvaneDoc> m_closedDocument;
  sigc::connection m_closedIdle;
  // localStorage kept in step with the other instances and the later starts, and the pages' side
  // of it that the views are handed.
  std::unique_ptr<StorageSync> m_storageSync;
  std::unique_ptr<PageStorage> m_pageStorage;
  // The pages' BroadcastChannels reaching the other instances.
  std::unique_ptr<PageChannels> m_pageChannels;
  // The sites whose engine databases this instance uses now, one instance at a time per site.
  std::unique_ptr<DatabaseLeases> m_databaseLeases;
};
