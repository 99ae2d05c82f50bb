#include "Quorvane.h"

#include <gdk/gdk.h>
#include <glib-unix.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/main.h>
#include <unistd.h>

#include <csignal>
#include <utility>

#include "AboutDlg.h"
#include "MainFrm.h"
#include "ServerModule.h"
#include "cookie_sync.h"
#include "database_lease.h"
#include "engine_setup.h"
#include "graphics_stack.h"
#include "message_box.h"
#include "page_channels.h"
#include "page_storage.h"
#include "profile.h"
#include "registration.h"
#include "res_bundle.h"
#include "resource.h"
#include "resources.h"
#include "served_rules.h"
#include "session_peers.h"
#include "settings.h"
#include "spawn_program.h"
#include "storage_sync.h"
#include "web_engine.h"

namespace {

// The frame's title, after the document's in the caption of a window whose page has no title yet.
constexpr const char* kFrameTitle = "Quorvane";
constexpr const char* kMakerKey = "Merrowind";

}  // namespace

CQuorvaneApp::CQuorvaneApp(std::vector<std::string> argv, int showCommand, int handoverChannel, int launchGeneration)
    : m_argv(std::move(argv)),
      m_showCommand(showCommand),
      m_handoverChannel(handoverChannel),
      m_launcher(launchGeneration) {}

CQuorvaneApp::~CQuorvaneApp() {
  ExitInstance();
  // An instance that ended before it joined the session tells its launcher at once.
  if (m_handoverChannel >= 0) close(m_handoverChannel);
}

void CQuorvaneApp::Fail(int exitCode, const std::string& message) {
  if (!message.empty()) g_printerr("quorvane: %s\n", message.c_str());
  m_exitCode = exitCode;
}

void CQuorvaneApp::Quit(int exitCode) {
  m_exitCode = exitCode;
  if (m_application) m_application->quit();
}

void CQuorvaneApp::CreateApplication() {
  RegisterQuorvaneResources();
  platform::SetResourceRoot(QUORVANE_RESOURCE_ROOT);
  // The command line decides the kind of application: a served-only instance may have no display,
  // so it gets GIO's application.
  m_cmdInfo = ParseCommandLine(m_argv);
  // No application id: every window is a process of its own, and none needs to be found on the
  // bus by another.
  m_application = m_cmdInfo.course == Course::Interactive
                      ? Glib::RefPtr<Gio::Application>(Gtk::Application::create("", Gio::APPLICATION_NON_UNIQUE))
                      : Gio::Application::create("", Gio::APPLICATION_NON_UNIQUE);
  m_application->signal_handle_local_options().connect(sigc::mem_fun(*this, &CQuorvaneApp::OnHandleLocalOptions),
                                                       false);
  m_application->signal_startup().connect(sigc::mem_fun(*this, &CQuorvaneApp::OnStartup));
  m_application->signal_activate().connect(sigc::mem_fun(*this, &CQuorvaneApp::OnActivate));
}

int CQuorvaneApp::Run() {
  CreateApplication();
  // GLib is handed the program's name alone: the program's switches ("-Embedding", "/RegServer")
  // and its URL, which may look like anything but a switch, are not GLib's options, and were read
  // above.
  char* programName[] = {const_cast<char*>(m_argv.empty() ? "quorvane" : m_argv[0].c_str()), nullptr};
  m_bRan = true;
  int status = m_application->run(1, programName);
  // GLib's own failure (it could not register the application) is said on standard error by GLib.
  if (status != 0 && m_exitCode == 0) m_exitCode = status;
  return ExitInstance();
}

bool CQuorvaneApp::InitInstance() {
  CreateApplication();
  if (!SetUpInstance()) return false;
  m_application->register_application();
  m_application->activate();
  return m_cmdInfo.course != Course::Interactive || m_bWindowMade;
}

int CQuorvaneApp::OnHandleLocalOptions(const Glib::RefPtr<Glib::VariantDict>&) {
  // A negative answer lets the run go on to register and activate the application.
  return SetUpInstance() ? -1 : m_exitCode;
}

bool CQuorvaneApp::SetUpInstance() {
  if (HandleTextSwitch() || HandleRegistrationSwitch()) return false;
  // Decided once for the instance: GTK opens the display below, and the engine is set up by it.
  m_hardwareAcceleration = UseHardwareAcceleration();
  SoftwareDrawingStartup drawing(m_hardwareAcceleration);
  HandleEndingSignals();
  if (!StartBusServer()) return false;
  if (m_cmdInfo.course == Course::Interactive && !OpenDisplayAndEngine()) return false;
  ChooseProfile();
  EnsureDefaultSettings();
  return true;
}

void CQuorvaneApp::OnStartup() {
  if (m_cmdInfo.course == Course::Interactive) AddApplicationActions();
}

void CQuorvaneApp::OnActivate() {
  if (m_cmdInfo.course != Course::Interactive) {
    WaitForFirstObject();
    return;
  }
  JoinSession();
  m_strInitialURL = m_cmdInfo.initialURL;
  m_bWindowMade = CreateMainWindow();
  if (m_bWindowMade) ShowMainWindow();
}

bool CQuorvaneApp::HandleTextSwitch() {
  switch (m_cmdInfo.course) {
    case Course::Help: g_print("%s", UsageText().c_str()); return true;
    case Course::Version: g_print("Quorvane %s\n", QUORVANE_VERSION); return true;
    case Course::BadSwitch:
      Fail(kBadSwitchExitCode, m_cmdInfo.switchError + "\nTry 'quorvane --help' for how to start it.");
      return true;
    default: return false;
  }
}

bool CQuorvaneApp::HandleRegistrationSwitch() {
  if (m_cmdInfo.course != Course::Registration) return false;
  // Registration needs neither a display nor the profile.
  bool unregister = m_cmdInfo.registration == RegistrationSwitch::UnregServer;
  RegistrationTarget target = CurrentRegistrationTarget();
  std::optional<platform::Error> failed = unregister ? UnregisterServer(target) : RegisterServer(target);
  if (failed) Fail(1, (unregister ? "unregistration failed: " : "registration failed: ") + failed->message);
  return true;
}

bool CQuorvaneApp::StartBusServer() {
  m_server = std::make_unique<CServerModule>([this] { HoldForClient(); }, [this] { ReleaseForClient(); });
  auto busFailed = [this](const std::string& why) {
    g_printerr("quorvane: %s\n", why.c_str());
    Quit(1);
  };
  if (std::optional<platform::Error> noBus = m_server->RegisterClassObjects(busFailed)) {
    m_server.reset();
    Fail(1, "no session bus: " + noBus->message);
    return false;
  }
  return true;
}

void CQuorvaneApp::WaitForFirstObject() {
  // Any message to the served name starts an instance on a bus that activates it, a stray one
  // too: an instance that nobody uses ends after a grace period, settable for tests through
  // QUORVANE_SERVED_GRACE_SECONDS (read by a served-only instance alone).
  m_bWaitingForFirstObject = true;
  m_application->hold();
  unsigned grace = ServedOnlyGraceSeconds(g_getenv("QUORVANE_SERVED_GRACE_SECONDS"));
  m_graceTimer = Glib::signal_timeout().connect_seconds(
      [this] {
        OnNobodyCame();
        return false;
      },
      grace);
}

void CQuorvaneApp::OnNobodyCame() {
  if (!std::exchange(m_bWaitingForFirstObject, false)) return;
  m_server->Withdraw();
  m_application->release();
}

void CQuorvaneApp::HoldForClient() {
  ++m_clientHolds;
  m_application->hold();
  if (std::exchange(m_bWaitingForFirstObject, false)) {
    m_graceTimer.disconnect();
    m_application->release();
  }
}

void CQuorvaneApp::ReleaseForClient() {
  // The last object or lock of an instance without a window ends it. Its name goes first, before
  // the client hears that its release is done, so that the client's next call starts or reaches
  // another instance instead of this one on its way out.
  if (--m_clientHolds == 0 && !m_pMainWnd) m_server->Withdraw();
  m_application->release();
}

bool CQuorvaneApp::OpenDisplayAndEngine() {
  // Minimised start-up needs X11's initial window state; Wayland has none.
  gdk_set_allowed_backends("x11,*");
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) {
    Fail(1, "cannot open the display; is DISPLAY or WAYLAND_DISPLAY set?");
    return false;
  }
  Gtk::Main::init_gtkmm_internals();
  if (m_engine) return true;
  platform::Result<std::shared_ptr<ProgramEngine>> engine = ConfigureEngine(m_hardwareAcceleration);
  if (!engine) {
    Fail(1, engine.error().message);
    return false;
  }
  m_engine = std::move(*engine);
  return true;
}

void CQuorvaneApp::ChooseProfile() {
  // The application's name (the title string) names the per-user profile.
  std::string title = platform::LoadString(AFX_IDS_APP_TITLE);
  platform::SetMessageBoxCaption(title);
  platform::SetRegistryKey(kMakerKey, title);
}

void CQuorvaneApp::EnsureDefaultSettings() {
  if (platform::GetProfileString(kSettingsSection, kOpenNewWindowsMinimized).empty())
    platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, "TRUE");
}

void CQuorvaneApp::JoinSession() {
  m_peers = std::make_unique<session::SessionPeers>();
  WebEngine& engine = *m_engine->engine;
  m_cookieSync = session::JoinEngineSession(engine.CookieManager(), *m_peers, std::exchange(m_handoverChannel, -1));
  m_pageChannels = std::make_unique<PageChannels>(*m_peers);
  const std::string& dataDirectory = engine.Options().dataDirectory;
  if (dataDirectory.empty()) return;
  m_databaseLeases = std::make_unique<DatabaseLeases>(dataDirectory + "/database-leases");
  g_autofree gchar* instance = g_uuid_string_random();
  m_storageSync = std::make_unique<StorageSync>(dataDirectory + "/localstorage-shared.sqlite", instance);
  m_storageSync->signal_local_change().connect(sigc::mem_fun(*m_peers, &session::SessionPeers::EmitStorageChanged));
  m_peers->signal_storage_changed().connect(sigc::mem_fun(*m_storageSync, &StorageSync::OnPeerChange));
  m_pageStorage = std::make_unique<PageStorage>(*m_storageSync);
}

void CQuorvaneApp::AddApplicationActions() {
  CMainFrame::AddApplicationActions(m_application, sigc::mem_fun(*this, &CQuorvaneApp::OnAppAbout));
  CMainFrame::InstallAccelerators(Glib::RefPtr<Gtk::Application>::cast_static(m_application));
}

bool CQuorvaneApp::CreateMainWindow() {
  m_pDocument = std::make_unique<CQuorvaneDoc>();
  m_pMainWnd =
      std::make_unique<CMainFrame>(BrowserServices{m_engine->engine.get(), m_cookieSync.get(), m_pageStorage.get(),
                                                   m_pageChannels.get(), m_databaseLeases.get(), &m_launcher});
  if (!m_pDocument->OnNewDocument()) return false;
  // The frame builds its bars, then the first page starts before the window shows: the engine
  // launches its processes (the longest part of a start) meanwhile, and a window on screen before
  // its first page had started got that page about a second later.
  if (!m_pMainWnd->OnCreate()) {
    platform::MessageBox("Failed to create empty document.", platform::MessageIcon::Warning);
    Fail(1, "failed to create the main window");
    return false;
  }
  m_pMainWnd->set_title(m_pDocument->GetTitle() + " - " + kFrameTitle);
  CQuorvaneView& view = m_pMainWnd->GetActiveView();
  bool viewReady = view.OnInitialUpdate();
  if (viewReady) {
    // Only the page's requests wait, for the cookies the launching instance hands over.
    if (m_cookieSync) {
      view.HoldRequests();
      // A pop-up learns with its cookies whether its page has an opener, before the page starts.
      m_cookieSync->WhenHandedOver(sigc::track_obj(
          [this, &view] {
            if (auto opener = m_cookieSync->TakeOpenerLink()) view.LinkToOpener(opener);
            view.ReleaseRequests();
          },
          view));
    }
    view.LoadInitialPage(GetInitialURL());
  }
  // The window holds the application while it is open; hiding it gives that hold back.
  Glib::RefPtr<Gtk::Application>::cast_static(m_application)->add_window(*m_pMainWnd);
  m_pMainWnd->signal_hide().connect(sigc::mem_fun(*this, &CQuorvaneApp::OnMainWindowHidden));
  // Without a browser control the window is of no use: the instance ends with -1, as the message
  // box it has shown says.
  if (!viewReady) Quit(-1);
  return true;
}

void CQuorvaneApp::ShowMainWindow() {
  // A window started minimised asks for it before it is first mapped, so it never flashes up.
  if (m_showCommand == platform::SW_MINIMIZE) m_pMainWnd->iconify();
  m_pMainWnd->show();
}

void CQuorvaneApp::OnMainWindowHidden() {
  // Clients may still use objects of this instance: the process then stays, without a window,
  // until they release the last one. The window is destroyed from the main loop, since this runs
  // inside its own signal.
  m_closedWnd = std::move(m_pMainWnd);
  m_closedDocument = std::move(m_pDocument);
  m_closedIdle = Glib::signal_idle().connect([this] {
    DestroyClosedWindow();
    return false;
  });
}

void CQuorvaneApp::DestroyClosedWindow() {
  m_closedIdle.disconnect();
  m_closedWnd.reset();
  m_closedDocument.reset();
}

void CQuorvaneApp::HandleEndingSignals() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    m_signalSources.push_back(g_unix_signal_add(
        signal,
        +[](gpointer self) -> gboolean {
          static_cast<CQuorvaneApp*>(self)->OnEndingSignal();
          return G_SOURCE_CONTINUE;
        },
        this));
  }
}

// The window closes as File > Exit closes it: its dialogs end, its downloads are cancelled, and it
// is destroyed from the main loop. The loop then ends after it, even while clients still hold
// objects: whoever sent the signal wants the process gone. The ending is the usual one, so the
// link's socket and the engine's folder of this instance go with it.
void CQuorvaneApp::OnEndingSignal() {
  if (m_pMainWnd) m_pMainWnd->close();
  m_endingIdle = Glib::signal_idle().connect([this] {
    Quit(0);
    return false;
  });
}

void CQuorvaneApp::OnAppAbout() {
  if (m_pMainWnd)
    m_pMainWnd->ShowModal(CAboutDlg::Create());
  else
    dialogs::ShowModal(CAboutDlg::Create());
}

int CQuorvaneApp::ExitInstance() {
  for (unsigned source : std::exchange(m_signalSources, {})) g_source_remove(source);
  m_endingIdle.disconnect();
  m_graceTimer.disconnect();
  // The instance ends in the order GLib ends an application's run: the window, and with it the
  // engine's views, while everything they may still call back into is here; then the application;
  // the bus last, so that what the application and its window offer there goes while the
  // connection is still open.
  DestroyClosedWindow();
  m_pMainWnd.reset();
  m_pDocument.reset();
  m_cookieSync.reset();
  m_pageStorage.reset();
  m_pageChannels.reset();
  m_databaseLeases.reset();
  m_storageSync.reset();
  m_peers.reset();
  m_engine.reset();
  // GLib's run shuts the application down as it ends. One that a host registered without it (the
  // tests, which run the loop themselves) is shut down here, as the run would: GTK then withdraws
  // what the application offers on the session bus, whose place the host's next one takes.
  if (m_application && m_application->is_registered() && !m_bRan)
    g_signal_emit_by_name(m_application->gobj(), "shutdown");
  if (m_server) {
    m_server->RevokeClassObjects();
    m_server.reset();
  }
  m_application.reset();
  return m_exitCode;
}
