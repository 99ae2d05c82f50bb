// The main window's commands as a user reaches them: accelerators, the status bar's prompts for
// the menu and the toolbar, and the View toggles.
#include <gdk/gdkkeysyms.h>
#include <giomm/simpleactiongroup.h>
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/menu.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/toolbutton.h>

#include <string>
#include <vector>

#include "browser_window.h"
#include "key_events.h"
#include "main_loop.h"
#include "res_bundle.h"

namespace {

// The tests read pane 0 straight after an event, without running the main loop in between, so a
// prompt has to be set by the time the event's handlers return.
std::string PaneText(BrowserWindow& window) { return window.Frame().StatusBar().GetPaneText(0); }

// The items of each drop-down menu, separators left out, in menu order.
std::vector<Gtk::MenuItem*> MenuItems(Gtk::MenuBar& menuBar) {
  std::vector<Gtk::MenuItem*> items;
  for (Gtk::Widget* top : menuBar.get_children()) {
    // A top-level item without a drop-down has no submenu and adds nothing. The walk goes one
    // level deep: an item that opens a nested menu would be listed itself, but not its children.
    Gtk::Menu* menu = static_cast<Gtk::MenuItem*>(top)->get_submenu();
    if (!menu) continue;
    for (Gtk::Widget* child : menu->get_children())
      if (!dynamic_cast<Gtk::SeparatorMenuItem*>(child)) items.push_back(static_cast<Gtk::MenuItem*>(child));
  }
  return items;
}

// Emits the signal on the widget directly, so the result doesn't depend on where the pointer is.
// The handlers have run by the time this returns. Any type other than GDK_ENTER_NOTIFY is emitted
// as a leave.
bool SendCrossing(Gtk::Widget& widget, GdkEventType type) {
  GdkEvent* event = gdk_event_new(type);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own;
  // without it the widget's window would lose a reference at each call. The widget must be
  // realized, or there is no window to take.
  event->crossing.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->crossing.send_event = TRUE;
  gboolean handled = FALSE;
  g_signal_emit_by_name(widget.gobj(), type == GDK_ENTER_NOTIFY ? "enter-notify-event" : "leave-notify-event", event,
                        &handled);
  gdk_event_free(event);
  return handled;
}

TEST(MainFrame, EachAcceleratorRunsItsCommand) {
  BrowserWindow window;
  CMainFrame& frame = window.Frame();
  ASSERT_TRUE(RunUntil([&] { return frame.get_mapped(); }, 10000));
  // The window's commands are replaced by recorders, so that File > New starts no program and
  // File > Open opens no dialog.
  std::vector<std::string> activated;
  auto recorder = Gio::SimpleActionGroup::create();
  // The name is captured by value because the loop variable is gone when the action runs. Both
  // actions write to the same list, which shows if a key ran the wrong command.
  for (const char* name : {"new", "open"})
    recorder->add_action(name, [&activated, name] { activated.push_back(name); });
  frame.insert_action_group("win", recorder);
  struct {
    guint keyval;
    const char* action;
  } cases[] = {{GDK_KEY_n, "new"}, {GDK_KEY_o, "open"}};
  for (const auto& c : cases) {
    // Emptied for each key, so that Ctrl+O is compared with {"open"} and not with {"new", "open"}.
    activated.clear();
    SendKey(frame, c.keyval, GDK_CONTROL_MASK);
    EXPECT_TRUE(RunUntil([&] { return !activated.empty(); }, 5000)) << c.action;
    EXPECT_EQ(activated, std::vector<std::string>{c.action}) << c.action;
  }
}

TEST(MainFrame, MenuItemsShowTheirPromptsThenReady) {
  BrowserWindow window;
  const char* prompts[] = {"Opens a new window",
                           "Open an existing document",
                           "Quorvane Preferences",
                           "Quit the application; prompts to save documents",
                           "Show or hide the toolbar",
                           "Show or hide the status bar",
                           "Display program information, version number and copyright"};
  std::vector<Gtk::MenuItem*> items = MenuItems(window.Frame().MenuBar());
  // Items and prompts are paired by position, so a new menu item needs its prompt at the same
  // place in the array. A differing count ends the test before prompts[i] could run past the end.
  ASSERT_EQ(items.size(), std::size(prompts));
  for (size_t i = 0; i < items.size(); ++i) {
    items[i]->select();
    EXPECT_EQ(PaneText(window), prompts[i]);
    items[i]->deselect();
    // Checked after each item, so a prompt left behind can't pass for the next one's.
    EXPECT_EQ(PaneText(window), "Ready") << prompts[i];
  }
}

TEST(MainFrame, ToolbarButtonsShowTooltipsAndPromptsThenReady) {
  BrowserWindow window;
  // The crossing events below need the buttons' windows, which exist once the frame is mapped.
  ASSERT_TRUE(RunUntil([&] { return window.Frame().get_mapped(); }, 10000));
  struct {
    const char* tooltip;
    const char* prompt;
  } buttons[] = {{"Backwards", "Move Backwards"},
                 {"Forward", "Move Forward"},
                 {"Stop", "Stop downloading"},
                 {"Refresh", "Refresh"},
                 {"About", "Display program information, version number and copyright"}};
  std::vector<Gtk::ToolButton*> found;
  Gtk::Toolbar& toolbar = window.Frame().ToolBar();
  // The toolbar's items can include some that are not buttons; the cast drops them, so found lines
  // up with the table.
  for (int i = 0; i < toolbar.get_n_items(); ++i)
    if (auto* button = dynamic_cast<Gtk::ToolButton*>(toolbar.get_nth_item(i))) found.push_back(button);
  ASSERT_EQ(found.size(), std::size(buttons));
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i]->get_tooltip_text(), buttons[i].tooltip);
    EXPECT_EQ(found[i]->get_accessible()->get_name(), buttons[i].tooltip);
    // The event goes to the button inside the tool item, since that is the widget the pointer
    // enters.
    SendCrossing(*found[i]->get_child(), GDK_ENTER_NOTIFY);
    EXPECT_EQ(PaneText(window), buttons[i].prompt);
    SendCrossing(*found[i]->get_child(), GDK_LEAVE_NOTIFY);
    EXPECT_EQ(PaneText(window), "Ready") << buttons[i].tooltip;
  }
}

TEST(MainFrame, ViewCommandsHideAndShowTheirBarsWithTheCheckMark) {
  BrowserWindow window;
  CMainFrame& frame = window.Frame();
  struct {
    const char* action;
    Gtk::Widget& bar;
  } toggles[] = {{"toolbar", frame.ToolBar()}, {"statusbar", frame.StatusBar()}};
  for (const auto& t : toggles) {
    bool checked = false;
    frame.get_action_state(t.action, checked);
    EXPECT_TRUE(checked && t.bar.get_visible()) << t.action << " is shown at start";
    window.Command(t.action);
    frame.get_action_state(t.action, checked);
    // Both must be off here and both on in the other two checks, so a check mark that disagrees
    // with its bar fails either way.
    EXPECT_FALSE(checked || t.bar.get_visible()) << t.action;
    window.Command(t.action);
    frame.get_action_state(t.action, checked);
    EXPECT_TRUE(checked && t.bar.get_visible()) << t.action;
  }
}

// A mistake in the bars' style sheet would only print a warning and leave the theme's fades on.
TEST(MainFrame, TheBarsStyleSheetParses) {
  RegisterQuorvaneResources();
  auto style = Gtk::CssProvider::create();
  std::vector<std::string> errors;
  // Connected before the load, because errors are reported while the sheet is being parsed.
  style->signal_parsing_error().connect([&errors](const Glib::RefPtr<const Gtk::CssSection>&,
                                                  const Glib::Error& error) { errors.push_back(error.what()); });
  EXPECT_NO_THROW(style->load_from_resource(QUORVANE_RESOURCE_ROOT "mainframe.css"));
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
