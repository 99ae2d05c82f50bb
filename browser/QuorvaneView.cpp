#include "QuorvaneView.h"

#include <gtkmm/filechooserdialog.h>

#include "file_url.h"
#include "message_box.h"
#include "message_loop.h"
#include "profile.h"
#include "resource.h"
#include "settings.h"
#include "spawn_program.h"
#include "trace.h"

using platform::DispParams;
namespace event = platform::event;

namespace {

// The caption suffix after a page's title.
constexpr const char* kCaptionSuffix = " -- Quorvane (TM)";

std::string& NewInstanceProgram() {
  static std::string program;
  return program;
}

}  // namespace

CQuorvaneView::CQuorvaneView(IBrowserFrame& frame) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_frame(frame) {
  m_events.On(ID_DOWNLOAD_BROWSER, event::BeforeNavigate2, [this](DispParams& p) { OnBeforeNavigateNewWindow(p); });
  m_events.On(ID_BROWSER, event::BeforeNavigate2, [this](DispParams& p) { OnBeforeNavigate2Explorer1(p); });
  m_events.On(ID_BROWSER, event::TitleChange, [this](DispParams& p) { OnTitleChangeBrowser(p); });
  m_events.On(ID_BROWSER, event::DownloadBegin, [this](DispParams& p) { OnDownloadBeginBrowser(p); });
  m_events.On(ID_BROWSER, event::DownloadComplete, [this](DispParams& p) { OnDownloadComplete(p); });
  m_events.On(ID_BROWSER, event::ProgressChange, [this](DispParams& p) { OnProgressChange(p); });
  m_events.On(ID_BROWSER, event::NewWindow2, [this](DispParams& p) { OnNewWindow2(p); });

  signal_size_allocate().connect(sigc::mem_fun(*this, &CQuorvaneView::OnSize));
}

CQuorvaneView::~CQuorvaneView() {
  m_DownloadBrowser.DestroyWindow();
  m_Browser.DestroyWindow();
}

platform::WebControl::EventSink CQuorvaneView::Sink() {
  return [this](int controlId, int dispid, DispParams& params) { m_events.Dispatch(controlId, dispid, params); };
}

bool CQuorvaneView::OnInitialUpdate(const std::string& initialUrl) {
  if (!m_Browser.Create(this, ID_BROWSER, Sink())) {
    platform::MessageBox("Unable to create browser control!", platform::MessageIcon::None);
    platform::PostQuitMessage(-1);
    return false;
  }
  if (initialUrl.empty())
    m_Browser.GoHome();
  else
    m_Browser.Navigate(initialUrl);
  return true;
}

void CQuorvaneView::NavigateTo(const std::string& url) { m_Browser.Navigate(url); }

void CQuorvaneView::OnSize(Gtk::Allocation& allocation) {
  if (!m_Browser.GetSafeHwnd()) return;
  m_Browser.SetWidth(allocation.get_width());
  m_Browser.SetHeight(allocation.get_height());
  m_Browser.UpdateWindow();
}

void CQuorvaneView::OnBack() { m_Browser.GoBack(); }
void CQuorvaneView::OnForward() { m_Browser.GoForward(); }
void CQuorvaneView::OnRefresh() { m_Browser.Refresh(); }
void CQuorvaneView::OnStop() { m_Browser.Stop(); }

void CQuorvaneView::OnFileOpen() {
  Gtk::FileChooserDialog dialog(m_frame.GetWindow(), "Open", Gtk::FILE_CHOOSER_ACTION_OPEN);
  dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  dialog.add_button("_Open", Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  auto all = Gtk::FileFilter::create();
  all->set_name("All Files (*.*)");
  all->add_pattern("*");
  dialog.add_filter(all);
  if (dialog.run() != Gtk::RESPONSE_OK) return;
  std::string path = dialog.get_filename();
  dialog.hide();
  m_Browser.Navigate(FileUrlFromPath(path));
}

void CQuorvaneView::OnBeforeNavigate2Explorer1(DispParams& params) {
  std::string strURL = std::get<std::string>(params[1]);
  if (m_frame.OpenInNewWindow()) {
    std::string stored = platform::GetProfileString(kSettingsSection, kOpenNewWindowsMinimized);
    int show = IsSettingOn(stored) ? platform::SW_MINIMIZE : platform::SW_SHOWNORMAL;
    LaunchNewInstance(strURL, show);
    params[6] = true;
    return;
  }
  m_frame.SetAddress(strURL);
  m_strLastURL = strURL;
}

void CQuorvaneView::OnBeforeNavigateNewWindow(DispParams& params) {
  std::string strURL = std::get<std::string>(params[1]);
  platform::Trace("New window navigated: %s\n", strURL.c_str());
  LaunchNewInstance(strURL, platform::SW_MINIMIZE);
}

void CQuorvaneView::OnTitleChangeBrowser(DispParams& params) {
  if (!m_frame.IsWindow()) return;
  m_frame.SetWindowText(std::get<std::string>(params[0]) + kCaptionSuffix);
}

void CQuorvaneView::OnDownloadBeginBrowser(DispParams&) { m_frame.DownloadBegin(); }
void CQuorvaneView::OnDownloadComplete(DispParams&) { m_frame.DownloadEnd(); }

void CQuorvaneView::OnProgressChange(DispParams& params) {
  m_frame.Progress(std::get<int32_t>(params[0]), std::get<int32_t>(params[1]));
}

void CQuorvaneView::OnNewWindow2(DispParams& params) {
  platform::Trace("NewWindow2\n");
  if (m_DownloadBrowser.GetSafeHwnd()) m_DownloadBrowser.DestroyWindow();
  if (!m_DownloadBrowser.Create(nullptr, ID_DOWNLOAD_BROWSER, Sink())) {
    params[1] = true;
    return;
  }
  m_DownloadBrowser.SetRegisterAsBrowser(true);
  params[0] = m_DownloadBrowser.GetApplication();
}

void CQuorvaneView::SetNewInstanceProgram(const std::string& program) { NewInstanceProgram() = program; }

bool CQuorvaneView::LaunchNewInstance(const std::string& url, int showCommand) {
  std::string program = NewInstanceProgram().empty() ? platform::ExecutablePath() : NewInstanceProgram();
  std::string error;
  if (program.empty() || !platform::SpawnDetached(
                             {program, url}, {{platform::kShowCommandVariable, std::to_string(showCommand)}}, &error)) {
    platform::Trace("Failed to start a new instance on %s: %s\n", url.c_str(), error.c_str());
    return false;
  }
  return true;
}
