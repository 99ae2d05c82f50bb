#include "MainFrm.h"

#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/toolbutton.h>

#include <exception>
#include <utility>
#include <vector>

#include "PreferencesDlg.h"
#include "message_box.h"
#include "res_bundle.h"
#include "resource.h"
#include "resources.h"
#include "trace.h"
#include "trim.h"

namespace {

struct Accelerator {
  const char* action;
  std::vector<Glib::ustring> keys;
};

// GTK tries the actions of a key in the order they were given it and runs the first that is
// enabled: Escape closes the find bar while it is open ("find-close" is enabled only then), and
// stops the load otherwise.
const Accelerator kAccelerators[] = {
    {"win.new", {"<Control>n"}},
    {"win.open", {"<Control>o"}},
    {"win.location", {"<Control>l", "F6", "<Alt>d"}},
    {"win.refresh", {"F5", "<Control>r"}},
    {"win.back", {"<Alt>Left"}},
    {"win.forward", {"<Alt>Right"}},
    {"win.find-close", {"Escape"}},
    {"win.stop", {"Escape"}},
    {"win.exit", {"<Control>w", "<Control>q"}},
    {"win.find", {"<Control>f"}},
    {"win.print", {"<Control>p"}},
    {"win.zoom-in", {"<Control>plus", "<Control>equal", "<Control>KP_Add"}},
    {"win.zoom-out", {"<Control>minus", "<Control>KP_Subtract"}},
    {"win.zoom-reset", {"<Control>0", "<Control>KP_0"}},
    {"win.fullscreen", {"F11"}},
};

// The items of a menu as GTK lays them out: its sections' items in order, each a (model, index).
void AppendItems(const Glib::RefPtr<Gio::MenuModel>& model,
                 std::vector<std::pair<Glib::RefPtr<Gio::MenuModel>, int>>& items) {
  for (int i = 0; i < model->get_n_items(); ++i) {
    if (auto section = model->get_item_link(i, Gio::MENU_LINK_SECTION))
      AppendItems(section, items);
    else
      items.emplace_back(model, i);
  }
}

// Whether a modal dialog of the window covers a command: all of the window's and the application's
// but closing the window (the dialog then ends as cancelled) and closing the find bar (on only
// while the bar is open, which its own state decides).
bool CoveredByDialog(const Glib::ustring& command) { return command != "exit" && command != "find-close"; }

// Every widget below root that shows a tooltip.
void AppendTooltipWidgets(Gtk::Widget& root, std::vector<Gtk::Widget*>& widgets) {
  if (root.get_has_tooltip()) widgets.push_back(&root);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children()) AppendTooltipWidgets(*child, widgets);
}

std::string StringAttribute(const Glib::RefPtr<Gio::MenuModel>& model, int index, const char* name) {
  g_autofree gchar* value = nullptr;
  if (!g_menu_model_get_item_attribute(model->gobj(), index, name, "s", &value)) return "";
  return value;
}

}  // namespace

CMainFrame::CMainFrame(const BrowserServices& services) : m_wndView(*this, services) {
  m_wndView.signal_caption_change().connect(sigc::mem_fun(*this, &CMainFrame::SetWindowText));
  m_wndView.signal_load_begin().connect(sigc::mem_fun(*this, &CMainFrame::DownloadBegin));
  m_wndView.signal_load_progress().connect(sigc::mem_fun(*this, &CMainFrame::Progress));
  m_wndView.signal_load_end().connect(sigc::mem_fun(*this, &CMainFrame::DownloadEnd));
  m_wndView.signal_status_text().connect(sigc::mem_fun(*this, &CMainFrame::SetStatusText));
  m_wndView.signal_download().connect(sigc::mem_fun(*this, &CMainFrame::ShowDownload));
  add_action("go", sigc::mem_fun(*this, &CMainFrame::OnGo));
  add_action("new", sigc::mem_fun(*this, &CMainFrame::OnFileNew));
  // The file chooser waits in a loop of its own: it starts from the main loop, never inside the
  // dispatch (an assistive tool's, the bus's) that brought the command.
  add_action("open",
             [this] { Glib::signal_idle().connect_once(sigc::mem_fun(m_wndView, &CQuorvaneView::OnFileOpen)); });
  add_action("preferences", sigc::mem_fun(*this, &CMainFrame::OnPreferences));
  add_action("exit", [this] { close(); });
  add_action("back", sigc::mem_fun(m_wndView, &CQuorvaneView::OnBack));
  add_action("forward", sigc::mem_fun(m_wndView, &CQuorvaneView::OnForward));
  add_action("stop", sigc::mem_fun(m_wndView, &CQuorvaneView::OnStop));
  add_action("refresh", sigc::mem_fun(m_wndView, &CQuorvaneView::OnRefresh));
  m_toolBarShown = add_action_bool(
      "toolbar", [this] { on_view_bar(m_toolBarShown, m_pToolBar); }, true);
  m_statusBarShown = add_action_bool(
      "statusbar", [this] { on_view_bar(m_statusBarShown, &m_wndStatusBar); }, true);
  // The commands that only keys reach.
  add_action("location", sigc::mem_fun(*this, &CMainFrame::OnFocusAddress));
  add_action("find", sigc::mem_fun(*this, &CMainFrame::OnFind));
  m_findClose = add_action("find-close", [this] { FindBar().Close(); });
  m_findClose->set_enabled(false);
  add_action("print", sigc::mem_fun(m_wndView, &CQuorvaneView::OnPrint));
  add_action("zoom-in", sigc::mem_fun(m_wndView, &CQuorvaneView::OnZoomIn));
  add_action("zoom-out", sigc::mem_fun(m_wndView, &CQuorvaneView::OnZoomOut));
  add_action("zoom-reset", sigc::mem_fun(m_wndView, &CQuorvaneView::OnZoomReset));
  m_fullScreen = add_action_bool("fullscreen", sigc::mem_fun(*this, &CMainFrame::OnToggleFullScreen), false);
  signal_window_state_event().connect(sigc::mem_fun(*this, &CMainFrame::on_window_state_changed));
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::AddApplicationActions(const Glib::RefPtr<Gio::ActionMap>& actions,
                                       const sigc::slot<void()>& onAppAbout) {
  actions->add_action("about", onAppAbout);
}

void CMainFrame::InstallAccelerators(const Glib::RefPtr<Gtk::Application>& application) {
  for (const Accelerator& accelerator : kAccelerators)
    application->set_accels_for_action(accelerator.action, {accelerator.keys});
}

bool CMainFrame::OnCreate() {
  set_default_size(800, 600);
  try {
    set_icon(Gdk::Pixbuf::create_from_resource(QUORVANE_RESOURCE_ROOT "images/quorvane.png"));
  } catch (const Glib::Error&) {
  }
  try {
    m_bars = Gtk::Builder::create_from_resource(QUORVANE_RESOURCE_ROOT "mainframe.ui");
  } catch (const Glib::Error&) {
    // Each bar that is then missing says so below.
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
  m_layout.pack_start(*m_pReBar, false, false);
  m_layout.pack_start(m_wndView, true, true);
  m_layout.pack_start(m_findSlot, false, false);
  m_layout.pack_start(m_wndDownloads, false, false);
  m_layout.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  m_layout.pack_start(m_wndStatusBar, false, false);
  add(m_layout);
  m_layout.show_all();
  return true;
}

bool CMainFrame::CreateMenu() {
  if (!m_bars) return false;
  auto model = Glib::RefPtr<Gio::MenuModel>::cast_dynamic(m_bars->get_object("menubar"));
  if (!model) return false;
  m_menuBar.bind_model(model, false);
  ConnectMenuPrompts(m_menuBar, model);
  return true;
}

// GTK makes one menu item for each item of the model, in order, with a separator between sections;
// the status bar shows an item's "prompt" while the item is selected.
void CMainFrame::ConnectMenuPrompts(Gtk::MenuShell& shell, const Glib::RefPtr<Gio::MenuModel>& model) {
  std::vector<std::pair<Glib::RefPtr<Gio::MenuModel>, int>> entries;
  AppendItems(model, entries);
  size_t next = 0;
  for (Gtk::Widget* child : shell.get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    if (!item || dynamic_cast<Gtk::SeparatorMenuItem*>(child) || next == entries.size()) continue;
    auto [menu, index] = entries[next++];
    if (auto submenu = menu->get_item_link(index, Gio::MENU_LINK_SUBMENU)) {
      if (Gtk::Menu* items = item->get_submenu()) ConnectMenuPrompts(*items, submenu);
      continue;
    }
    std::string prompt = StringAttribute(menu, index, "prompt");
    item->signal_select().connect([this, prompt] { ShowPrompt(prompt); });
    item->signal_deselect().connect(sigc::mem_fun(*this, &CMainFrame::ShowIdlePrompt));
  }
}

// A toolbar button's tooltip is its accessible name; its prompt, shown while the pointer rests on
// it, is its accessible description.
bool CMainFrame::CreateToolBar() {
  if (!m_bars) return false;
  m_bars->get_widget("toolbar", m_pToolBar);
  if (!m_pToolBar) return false;
  for (int i = 0; i < m_pToolBar->get_n_items(); ++i) {
    auto* button = dynamic_cast<Gtk::ToolButton*>(m_pToolBar->get_nth_item(i));
    Gtk::Widget* inner = button ? button->get_child() : nullptr;
    if (!inner) continue;
    std::string prompt = button->get_accessible()->get_description();
    inner->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
    inner->signal_enter_notify_event().connect([this, prompt](GdkEventCrossing*) {
      ShowPrompt(prompt);
      return false;
    });
    inner->signal_leave_notify_event().connect([this](GdkEventCrossing*) {
      ShowIdlePrompt();
      return false;
    });
  }
  return true;
}

bool CMainFrame::CreateAddressBar() {
  if (!m_bars) return false;
  m_bars->get_widget("new_window", m_pNewWindow);
  m_bars->get_widget("address", m_pAddress);
  m_bars->get_widget("go", m_pGo);
  if (!m_pNewWindow || !m_pAddress || !m_pGo) return false;
  // The first page may already be on its way (see CQuorvaneApp::OnFileNew): show where it goes.
  SetAddress(m_wndView.GetLastURL());
  m_pAddress->signal_changed().connect([this] { m_addressTyped = m_addressTyped || !m_settingAddress; });
  return true;
}

bool CMainFrame::CreateReBar() {
  m_bars->get_widget("rebar", m_pReBar);
  if (!m_pReBar) return false;
  AddBarStyle(get_screen());
  return true;
}

void CMainFrame::AddBarStyle(const Glib::RefPtr<Gdk::Screen>& screen) {
  // The style is the screen's, added once for all the windows on it: the screen keeps it.
  constexpr const char* kBarStyle = "quorvane-bar-style";
  GObject* onScreen = G_OBJECT(screen->gobj());
  if (g_object_get_data(onScreen, kBarStyle)) return;
  auto style = Gtk::CssProvider::create();
  g_object_set_data_full(onScreen, kBarStyle, g_object_ref(style->gobj()), g_object_unref);
  try {
    style->load_from_resource(QUORVANE_RESOURCE_ROOT "mainframe.css");
  } catch (const Glib::Error&) {
    return;
  }
  Gtk::StyleContext::add_provider_for_screen(screen, style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool CMainFrame::CreateStatusBar() {
  ShowIdlePrompt();
  return true;
}

bool CMainFrame::OpenInNewWindow() const { return m_pNewWindow && m_pNewWindow->get_active(); }

void CMainFrame::SetAddress(const std::string& url) {
  if (!m_pAddress) return;
  m_settingAddress = true;
  m_pAddress->set_text(url);
  m_settingAddress = false;
  m_addressTyped = false;
}

void CMainFrame::RestoreAddress(const std::string& url) {
  if (!m_addressTyped) SetAddress(url);
}

void CMainFrame::ShowDownload(const std::shared_ptr<CDownload>& download) { m_wndDownloads.Add(download); }

void CMainFrame::SetWindowText(const std::string& caption) { set_title(caption); }

void CMainFrame::DownloadBegin() {
  DownloadEnd();
  m_wndProgress.Create("Downloading", kDownloadBarSize, 100, 0);
}

void CMainFrame::DownloadEnd() {
  if (!m_wndProgress.GetSafeHwnd()) return;
  m_wndProgress.Clear();
  m_wndProgress.DestroyWindow();
}

// The engine's values go to the control as they come; the control keeps its position in range.
void CMainFrame::Progress(long progress, long progressMax) {
  if (!m_wndProgress.GetSafeHwnd()) return;
  m_wndProgress.SetRange(0, static_cast<int32_t>(progressMax));
  m_wndProgress.SetPos(static_cast<int32_t>(progress));
}

void CMainFrame::SetStatusText(const std::string& text) {
  if (text.empty())
    ShowIdlePrompt();
  else
    ShowPrompt(text);
}

void CMainFrame::OnGo() {
  std::string address = TrimWhiteSpace(m_pAddress->get_text());
  if (address.empty()) return;
  m_wndView.NavigateTo(address);
}

void CMainFrame::OnFileNew() { m_wndView.LaunchLastURL(); }

void CMainFrame::OnPreferences() { ShowModal(CPreferencesDlg::Create()); }

void CMainFrame::ShowModal(std::unique_ptr<CDialogBase> dialog) {
  if (!dialog) return;
  dialog->set_transient_for(*this);
  auto cover = std::make_shared<std::unique_ptr<DialogCover>>(CoverWithDialog());
  dialogs::ShowModal(std::move(dialog), [cover] { cover->reset(); });
}

// GTK keeps a modal dialog's parent from the user's pointer and keys, but an assistive tool still
// reaches the parent's menu items and buttons, and would open a second dialog over the first or
// change the page under it; and a tooltip that was up as the dialog opened (the About button's,
// the pointer resting on it) would stay painted over the page while the dialog is up.
std::unique_ptr<DialogCover> CMainFrame::CoverWithDialog() {
  if (m_covers++ == 0) Cover();
  // A cover can outlive the window: the print dialog's own loop runs on while the window goes.
  std::weak_ptr<void> windowAlive = m_lifetime;
  return std::make_unique<DialogCover>([this, windowAlive] {
    if (!windowAlive.expired() && --m_covers == 0) Uncover();
  });
}

void CMainFrame::Cover() {
  auto turnOff = [this](Gio::ActionGroup* group, Gio::ActionMap* map) {
    for (const Glib::ustring& name : group->list_actions()) {
      auto command = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(map->lookup_action(name));
      if (!command || !CoveredByDialog(name) || !command->get_enabled()) continue;
      command->set_enabled(false);
      m_coveredCommands.push_back(command);
    }
  };
  turnOff(this, this);
  if (Glib::RefPtr<Gtk::Application> application = get_application()) turnOff(application.get(), application.get());
  // The bars' buttons and fields have tooltips; they live as long as the window.
  if (m_pReBar) AppendTooltipWidgets(*m_pReBar, m_coveredTooltips);
  for (Gtk::Widget* widget : m_coveredTooltips) widget->set_has_tooltip(false);
  // GTK looks again at what is under the pointer, finds no tooltip there and takes down the one
  // it shows.
  gtk_tooltip_trigger_tooltip_query(get_display()->gobj());
}

void CMainFrame::Uncover() {
  for (const auto& command : std::exchange(m_coveredCommands, {})) command->set_enabled(true);
  for (Gtk::Widget* widget : std::exchange(m_coveredTooltips, {})) widget->set_has_tooltip(true);
}

// View > Toolbar and View > Status Bar: the check mark follows whether the bar is shown.
void CMainFrame::on_view_bar(const Glib::RefPtr<Gio::SimpleAction>& action, Gtk::Widget* bar) {
  bool shown = false;
  action->get_state(shown);
  action->change_state(!shown);
  if (bar) bar->set_visible(!shown);
}

void CMainFrame::OnFocusAddress() {
  if (!m_pAddress) return;
  m_pAddress->grab_focus();
  m_pAddress->select_region(0, -1);
}

void CMainFrame::OnFind() { FindBar().Open(); }

CFindBar& CMainFrame::FindBar() {
  if (!m_findBar) {
    m_findBar = std::make_unique<CFindBar>(m_wndView);
    m_findBar->property_search_mode_enabled().signal_changed().connect(
        sigc::mem_fun(*this, &CMainFrame::on_find_bar_search_mode_changed));
    m_findSlot.pack_start(*m_findBar, true, true);
    m_findBar->show_all();
  }
  return *m_findBar;
}

void CMainFrame::on_find_bar_search_mode_changed() { m_findClose->set_enabled(m_findBar->IsOpen()); }

// The action's state follows the window's, which the window manager decides.
void CMainFrame::OnToggleFullScreen() {
  bool full = false;
  m_fullScreen->get_state(full);
  if (full)
    unfullscreen();
  else
    fullscreen();
}

bool CMainFrame::on_window_state_changed(GdkEventWindowState* event) {
  m_fullScreen->change_state((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  return false;
}

void CMainFrame::ShowPrompt(const std::string& prompt) { m_wndStatusBar.SetPaneText(0, prompt); }

void CMainFrame::ShowIdlePrompt() { m_wndStatusBar.SetPaneText(0, platform::LoadString(AFX_IDS_IDLEMESSAGE)); }

bool CMainFrame::on_delete_event(GdkEventAny*) {
  m_closed = true;
  return false;
}
