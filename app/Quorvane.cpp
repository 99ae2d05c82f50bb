#include "Quorvane.h"

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>

#include "AboutDlg.h"
#include "MainFrm.h"
#include "ServerModule.h"
#include "app_lock.h"
#include "engine_setup.h"
#include "message_box.h"
#include "message_loop.h"
#include "profile.h"
#include "registration.h"
#include "res_bundle.h"
#include "resource.h"
#include "resources.h"
#include "settings.h"
#include "spawn_program.h"

CQuorvaneApp theApp;

namespace {

// The caption of a window before its page has a title: the framework's name for a new document.
constexpr const char* kUntitledCaption = "Untitled - Quorvane";
constexpr const char* kMakerKey = "Merrowind";

}  // namespace

CQuorvaneApp::CQuorvaneApp() = default;

CQuorvaneApp::~CQuorvaneApp() = default;

void CQuorvaneApp::SetStartup(std::vector<std::string> argv, int showCommand) {
  m_argv = std::move(argv);
  m_showCommand = showCommand;
}

void CQuorvaneApp::Fail(int exitCode, const std::string& message) {
  if (!message.empty()) g_printerr("quorvane: %s\n", message.c_str());
  m_exitCode = exitCode;
}

bool CQuorvaneApp::InitInstance() {
  RegisterQuorvaneResources();
  platform::SetResourceRoot(QUORVANE_RESOURCE_ROOT);
  m_cmdInfo = ParseCommandLine(m_argv);

  if (!InitComServer()) return false;
  if (m_cmdInfo.course == Course::Interactive && !EnableControlContainer()) return false;

  // The application's name (the title string) names the per-user profile.
  std::string title = platform::LoadString(AFX_IDS_APP_TITLE);
  platform::SetMessageBoxCaption(title);
  platform::SetRegistryKey(kMakerKey, title);
  EnsureDefaultSettings();

  if (m_cmdInfo.course == Course::ServedOnly) return true;
  m_strInitialURL = m_cmdInfo.initialURL;
  if (!OnFileNew()) return false;

  // A window started minimised asks for it before it is first mapped, so it never flashes up.
  if (m_showCommand == platform::SW_MINIMIZE) m_pMainWnd->iconify();
  m_pMainWnd->show();
  return true;
}

bool CQuorvaneApp::InitComServer() {
  m_bComServerStarted = true;
  if (m_cmdInfo.course == Course::Registration) {
    // Registration needs neither a display nor the profile: it ends here either way.
    m_bComServerStarted = false;
    bool unregister = m_cmdInfo.registration == RegistrationSwitch::UnregServer;
    RegistrationTarget target = CurrentRegistrationTarget();
    std::string failures = unregister ? UnregisterServer(target) : RegisterServer(target);
    if (!failures.empty()) Fail(1, (unregister ? "unregistration failed: " : "registration failed: ") + failures);
    return false;
  }
  std::string error;
  auto busFailed = [this](const std::string& why) {
    Fail(1, why);
    platform::PostQuitMessage(1);
  };
  if (!_Module.RegisterClassObjects(busFailed, &error)) {
    m_bComServerStarted = false;
    Fail(1, "no session bus: " + error);
    return false;
  }
  platform::SetOleReleaseAllHandler([this] { OnReleaseAllObjects(); });
  // An instance started to serve objects is not the user's: it ends with its last object.
  if (m_cmdInfo.course == Course::ServedOnly) platform::OleSetUserCtrl(false);
  return true;
}

bool CQuorvaneApp::EnableControlContainer() {
  // Minimised start-up needs X11's initial window state; Wayland has none.
  gdk_set_allowed_backends("x11,*");
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) {
    Fail(1, "cannot open the display; is DISPLAY or WAYLAND_DISPLAY set?");
    return false;
  }
  Gtk::Main::init_gtkmm_internals();
  std::string error;
  if (!ConfigureEngine(&error)) {
    Fail(1, error);
    return false;
  }
  return true;
}

void CQuorvaneApp::EnsureDefaultSettings() {
  if (platform::GetProfileString(kSettingsSection, kOpenNewWindowsMinimized).empty())
    platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, "TRUE");
}

// Made on first use: the process-wide object is constructed before GLib's type system is ready.
Glib::RefPtr<Gio::SimpleActionGroup> CQuorvaneApp::Actions() {
  if (!m_actions) {
    m_actions = Gio::SimpleActionGroup::create();
    CMainFrame::AddApplicationActions(m_actions, sigc::mem_fun(*this, &CQuorvaneApp::OnAppAbout));
  }
  return m_actions;
}

bool CQuorvaneApp::OnFileNew() {
  m_pDocument = std::make_unique<CQuorvaneDoc>();
  m_pMainWnd = std::make_unique<CMainFrame>(Actions());
  if (!m_pDocument->OnNewDocument()) return FailToCreateWindow();
  // The first page starts before the frame builds its bars: the engine launches its processes
  // (the longest part of a start) while the bars are built.
  bool viewReady = m_pMainWnd->GetActiveView().OnInitialUpdate(GetInitialURL());
  if (!m_pMainWnd->OnCreate()) return FailToCreateWindow();
  platform::SetMainWindow(m_pMainWnd.get());
  m_pMainWnd->set_title(kUntitledCaption);
  m_pMainWnd->SetCloseHandler([this] { OnMainWindowClosed(); });
  if (!viewReady) m_exitCode = -1;  // the quit request is posted; the loop ends at once with -1
  return true;
}

bool CQuorvaneApp::FailToCreateWindow() {
  platform::MessageBox("Failed to create empty document.", platform::MessageIcon::Warning);
  Fail(1, "failed to create the main window");
  return false;
}

void CQuorvaneApp::OnMainWindowClosed() {
  if (platform::OleLockCount() == 0) return platform::PostQuitMessage(0);
  // Clients still use objects of this instance: the window and its document go, the process
  // stays without a window until the last object is released.
  platform::OleSetUserCtrl(false);
  platform::SetMainWindow(nullptr);
  std::shared_ptr<CMainFrame> frame(m_pMainWnd.release());
  std::shared_ptr<CQuorvaneDoc> document(m_pDocument.release());
  frame->hide();
  // Destroyed from the main loop, since this runs inside the window's own delete event.
  Glib::signal_idle().connect_once([frame, document] {});
}

void CQuorvaneApp::OnReleaseAllObjects() {
  if (!m_pMainWnd) return platform::PostQuitMessage(0);
  // A disabled window is busy with something modal; it is left alone.
  if (m_pMainWnd->is_sensitive()) m_pMainWnd->close();
}

void CQuorvaneApp::OnAppAbout() {
  CAboutDlg aboutDlg;
  aboutDlg.DoModal();
}

void CQuorvaneApp::Run() { m_exitCode = platform::RunMessageLoop(); }

int CQuorvaneApp::ExitInstance() {
  if (m_bComServerStarted) {
    platform::SetOleReleaseAllHandler(nullptr);
    _Module.RevokeClassObjects();
    m_bComServerStarted = false;
  }
  platform::SetMainWindow(nullptr);
  m_pMainWnd.reset();
  m_pDocument.reset();
  return m_exitCode;
}
