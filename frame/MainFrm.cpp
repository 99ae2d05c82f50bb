#include "MainFrm.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/image.h>
#include <gtkmm/menu.h>
#include <gtkmm/separator.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbutton.h>

#include <sstream>

#include "PreferencesDlg.h"
#include "dialog_template.h"
#include "key_file.h"
#include "res_bundle.h"
#include "resource.h"
#include "resources.h"
#include "spawn_program.h"
#include "trace.h"
#include "trim.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Converts a menu text's "&" mnemonic and drops the shortcut after "\t" (GTK shows the
// accelerator itself).
std::string MenuLabel(const std::string& text) {
  std::string label;
  std::string shown = text.substr(0, text.find('\t'));
  for (char c : shown) label += c == '&' ? '_' : c;
  return label;
}

// The menu, accelerators and toolbar come from one resource, read once.
const platform::KeyFile& FrameResource() {
  static const platform::KeyFile resource(platform::LoadResourceText("mainframe.ini"));
  return resource;
}

}  // namespace

CMainFrame::CMainFrame(platform::CommandTarget* appTarget) : m_appTarget(appTarget), m_wndView(*this) {
  MapCommand(IDC_GO, [this] { OnGo(); });
  MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(ID_PREFERENCES, [this] { OnPreferences(); });
  MapCommand(ID_APP_EXIT, [this] { close(); });
  MapCommand(IDC_BACK, [this] { m_wndView.OnBack(); });
  MapCommand(IDC_FORWARD, [this] { m_wndView.OnForward(); });
  MapCommand(IDC_REFRESH, [this] { m_wndView.OnRefresh(); });
  MapCommand(IDC_STOP, [this] { m_wndView.OnStop(); });
  MapCommand(ID_FILE_OPEN, [this] { m_wndView.OnFileOpen(); });
}

// The indicator leaves the status bar before the status bar goes.
CMainFrame::~CMainFrame() { m_wndProgress.DestroyWindow(); }

bool CMainFrame::OnCreate() {
  set_default_size(800, 600);
  try {
    set_icon(Gdk::Pixbuf::create_from_resource(QUORVANE_RESOURCE_ROOT "images/quorvane.png"));
  } catch (const Glib::Error&) {
  }
  if (!CreateMenu()) return false;
  if (!CreateToolBar()) {
    platform::Trace("Failed to create toolbar\n");
    return false;
  }
  if (!CreateAddressBar()) {
    platform::Trace("Failed to create dialogbar\n");
    return false;
  }
  if (!CreateReBar()) {
    platform::Trace("Failed to create rebar\n");
    return false;
  }
  if (!CreateStatusBar()) {
    platform::Trace("Failed to create status bar\n");
    return false;
  }
  m_layout.pack_start(m_menuBar, false, false);
  m_layout.pack_start(m_wndReBar, false, false);
  m_layout.pack_start(m_wndView, true, true);
  m_layout.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  m_layout.pack_start(m_wndStatusBar, false, false);
  add(m_layout);
  m_layout.show_all();
  return true;
}

bool CMainFrame::CreateMenu() {
  const platform::KeyFile& resource = FrameResource();
  m_accelerators = Gtk::AccelGroup::create();
  add_accel_group(m_accelerators);
  std::map<unsigned, std::pair<guint, Gdk::ModifierType>> shortcuts;
  for (const std::string& key : resource.Keys("Accelerators")) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(key.c_str(), &keyval, &modifiers);
    shortcuts[std::stoul(resource.Get("Accelerators", key))] = {keyval, Gdk::ModifierType(modifiers)};
  }
  for (const std::string& popup : Split(resource.Get("Menu", "Popups"), ';')) {
    auto* top = Gtk::make_managed<Gtk::MenuItem>(MenuLabel(resource.Get(popup, "Text")), true);
    auto* menu = Gtk::make_managed<Gtk::Menu>();
    menu->set_accel_group(m_accelerators);
    for (const std::string& entry : Split(resource.Get(popup, "Items"), ';')) {
      if (entry == "-") {
        menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
        continue;
      }
      unsigned id = std::stoul(entry.substr(0, entry.find(' ')));
      std::string label = MenuLabel(entry.substr(entry.find(' ') + 1));
      Gtk::MenuItem* item = nullptr;
      if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR) {
        auto* check = Gtk::make_managed<Gtk::CheckMenuItem>(label, true);
        check->set_active(true);
        Gtk::Widget& bar = id == ID_VIEW_TOOLBAR ? static_cast<Gtk::Widget&>(m_wndToolBar) : m_wndStatusBar;
        check->signal_toggled().connect([check, &bar] { bar.set_visible(check->get_active()); });
        item = check;
      } else {
        item = Gtk::make_managed<Gtk::MenuItem>(label, true);
        item->signal_activate().connect([this, id] { OnCommand(id, platform::CommandSource::Menu); });
      }
      if (auto shortcut = shortcuts.find(id); shortcut != shortcuts.end())
        item->add_accelerator("activate", m_accelerators, shortcut->second.first, shortcut->second.second,
                              Gtk::ACCEL_VISIBLE);
      item->signal_select().connect([this, id] { ShowPrompt(id); });
      item->signal_deselect().connect([this] { ShowIdlePrompt(); });
      menu->append(*item);
    }
    top->set_submenu(*menu);
    m_menuBar.append(*top);
  }
  return true;
}

bool CMainFrame::CreateToolBar() {
  const platform::KeyFile& resource = FrameResource();
  Glib::RefPtr<Gdk::Pixbuf> strip;
  try {
    strip = Gdk::Pixbuf::create_from_resource(QUORVANE_RESOURCE_ROOT "images/toolbar.png");
  } catch (const Glib::Error&) {
    return false;
  }
  m_wndToolBar.set_toolbar_style(Gtk::TOOLBAR_ICONS);
  m_wndToolBar.set_icon_size(Gtk::ICON_SIZE_SMALL_TOOLBAR);
  int image = 0;
  for (const std::string& entry : Split(resource.Get("Toolbar", "Buttons"), ';')) {
    unsigned id = std::stoul(entry);
    if (id == 0) {
      m_wndToolBar.append(*Gtk::make_managed<Gtk::SeparatorToolItem>());
      continue;
    }
    auto icon = Gdk::Pixbuf::create_subpixbuf(strip, image * 16, 0, 16, 15);
    ++image;
    std::string tooltip = platform::TooltipOf(platform::LoadString(id));
    auto* button = Gtk::make_managed<Gtk::ToolButton>(*Gtk::make_managed<Gtk::Image>(icon), tooltip);
    button->set_tooltip_text(tooltip);
    button->get_accessible()->set_name(tooltip);
    button->signal_clicked().connect([this, id] { OnCommand(id, platform::CommandSource::Control); });
    if (Gtk::Widget* inner = button->get_child()) {
      inner->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
      inner->signal_enter_notify_event().connect([this, id](GdkEventCrossing*) {
        ShowPrompt(id);
        return false;
      });
      inner->signal_leave_notify_event().connect([this](GdkEventCrossing*) {
        ShowIdlePrompt();
        return false;
      });
    }
    m_wndToolBar.append(*button);
  }
  return true;
}

bool CMainFrame::CreateAddressBar() {
  platform::DialogTemplate bar = platform::LoadDialogTemplate("addressbar.dlg");
  auto controls = platform::BuildDialogControls(bar, m_wndAddressBar);
  m_pNewWindow = dynamic_cast<Gtk::CheckButton*>(controls[IDC_NEW_WINDOW]);
  m_pAddress = dynamic_cast<Gtk::Entry*>(controls[IDC_ADDRESS_BAR]);
  m_pGo = dynamic_cast<Gtk::Button*>(controls[IDC_GO]);
  if (!m_pNewWindow || !m_pAddress || !m_pGo) return false;
  m_pNewWindow->get_accessible()->set_name("New Window");
  m_pAddress->get_accessible()->set_name("Address Bar:");
  m_pGo->get_accessible()->set_name("Go!");
  m_pGo->set_relief(Gtk::RELIEF_NONE);
  m_pGo->signal_clicked().connect([this] { OnCommand(IDC_GO, platform::CommandSource::Control); });
  // Enter in the field starts nothing: only "Go!" navigates.
  m_pAddress->set_activates_default(false);
  // The first page may already be on its way (see CQuorvaneApp::OnFileNew): show where it goes.
  m_pAddress->set_text(m_wndView.GetLastURL());
  return true;
}

bool CMainFrame::CreateReBar() {
  m_wndReBar.pack_start(m_wndToolBar, false, false);
  m_wndReBar.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false, 2);
  m_wndReBar.pack_start(m_wndAddressBar, true, true);
  return true;
}

bool CMainFrame::CreateStatusBar() {
  ShowIdlePrompt();
  return true;
}

bool CMainFrame::OnCommand(unsigned id, platform::CommandSource source) {
  return platform::RouteCommand({this, m_appTarget}, id, source);
}

bool CMainFrame::OpenInNewWindow() const { return m_pNewWindow && m_pNewWindow->get_active(); }

void CMainFrame::SetAddress(const std::string& url) {
  if (m_pAddress) m_pAddress->set_text(url);
}

void CMainFrame::SetWindowText(const std::string& caption) { set_title(caption); }

void CMainFrame::DownloadBegin() {
  DownloadEnd();
  m_wndProgress.Create("Downloading", kDownloadBarSize, 100, false, 0);
}

void CMainFrame::DownloadEnd() {
  if (!m_wndProgress.GetSafeHwnd()) return;
  m_wndProgress.Clear();
  m_wndProgress.DestroyWindow();
}

// The engine's values go to the control as they come; the control keeps its position in range.
void CMainFrame::Progress(long progress, long progressMax) {
  if (!m_wndProgress.GetSafeHwnd()) return;
  m_wndProgress.SetRange(0, static_cast<int32_t>(progressMax), 1);
  m_wndProgress.SetPos(static_cast<int32_t>(progress));
}

void CMainFrame::OnGo() {
  std::string address = TrimWhiteSpace(m_pAddress->get_text());
  if (address.empty()) return;
  m_wndView.NavigateTo(address);
}

void CMainFrame::OnFileNew() {
  std::string url = m_wndView.GetLastURL();
  CQuorvaneView::LaunchNewInstance(url, platform::SW_SHOWNORMAL);
}

void CMainFrame::OnPreferences() {
  if (std::unique_ptr<CPreferencesDlg> dialog = CPreferencesDlg::Create()) dialog->DoModal();
}

void CMainFrame::ShowPrompt(unsigned id) {
  m_wndStatusBar.SetPaneText(0, platform::PromptOf(platform::LoadString(id)));
}

void CMainFrame::ShowIdlePrompt() { m_wndStatusBar.SetPaneText(0, platform::LoadString(AFX_IDS_IDLEMESSAGE)); }

bool CMainFrame::on_delete_event(GdkEventAny*) {
  m_closed = true;
  if (m_closeHandler) m_closeHandler();
  return false;
}
