// The About box: its two links with their targets, tooltips and colours, their fitting to the
// text, hovering with the real pointer, and how the box opens and closes.
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>

#include "AboutDlg.h"
#include "Quorvane.h"
#include "link_support.h"
#include "main_loop.h"
#include "resource.h"

namespace {

class AboutBoxUnderTest : public CAboutDlg {
 public:
  void Open() {
    OnInitDialog();
    show();
  }
  CHyperLink& Mail() { return m_EmailLink; }
  CHyperLink& Update() { return m_WebUpdateLink; }
};

constexpr COLORREF kLinkColor = RGB(0, 0, 238);
constexpr COLORREF kVisitedColor = RGB(85, 26, 139);
constexpr COLORREF kHoverColor = RGB(255, 0, 0);

bool Shown(CHyperLink& link) {
  Gtk::Widget* control = link.GetSafeHwnd();
  return control && control->get_mapped() && control->get_allocated_width() > 1;
}

// Moves the real pointer to a point of a widget (its own coordinates), as the user would.
void WarpPointerTo(Gtk::Widget& widget, int x, int y) {
  Gtk::Widget* toplevel = widget.get_toplevel();
  int inTop = 0, inTopY = 0, originX = 0, originY = 0;
  widget.translate_coordinates(*toplevel, x, y, inTop, inTopY);
  toplevel->get_window()->get_origin(originX, originY);
  GdkDisplay* display = gdk_display_get_default();
  gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), gdk_display_get_default_screen(display),
                  originX + inTop, originY + inTopY);
}

void SendKey(Gtk::Window& window, guint keyval) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count) &&
      count > 0)
    event->key.hardware_keycode = keys[0].keycode;
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A control of the box that has no id, by its name in the template.
Gtk::Widget* ControlNamed(AboutBoxUnderTest& about, const std::string& name) {
  for (Gtk::Widget* child : about.GetDlgItem(IDOK)->get_parent()->get_children())
    if (child->get_name() == name) return child;
  return nullptr;
}

}  // namespace

TEST(AboutBox, ShowsTheProgramIconAndTheEngineReleaseTheBuildRequires) {
  AboutBoxUnderTest about;
  about.Open();
  auto* icon = dynamic_cast<Gtk::Image*>(ControlNamed(about, "Icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->get_pixbuf());
  auto* requirements = dynamic_cast<Gtk::EventBox*>(ControlNamed(about, "Requirements"));
  ASSERT_NE(requirements, nullptr);
  EXPECT_EQ(static_cast<Gtk::Label*>(requirements->get_child())->get_text(),
            std::string("System Requirements:  WebKitGTK ") + QUORVANE_MIN_WEBKIT + " or Higher");
}

TEST(AboutBox, LinksShowTheirTextsAndTargetsAndStartUnvisited) {
  AboutBoxUnderTest about;
  about.Open();
  ASSERT_TRUE(RunUntil([&] { return Shown(about.Mail()) && Shown(about.Update()); }));
  EXPECT_EQ(LinkText(about.Mail()), QUORVANE_AUTHOR);
  EXPECT_EQ(about.Mail().GetTarget(), QUORVANE_MAIL_TARGET);
  EXPECT_EQ(about.Mail().GetSafeHwnd()->get_tooltip_text(), QUORVANE_MAIL_TARGET);
  EXPECT_EQ(LinkText(about.Update()), std::string("Click Here for Updates:  ") + QUORVANE_UPDATE_URL);
  EXPECT_EQ(about.Update().GetTarget(), QUORVANE_UPDATE_URL);
  EXPECT_EQ(about.Update().GetSafeHwnd()->get_tooltip_text(), QUORVANE_UPDATE_URL);
  for (CHyperLink* link : {&about.Mail(), &about.Update()}) {
    EXPECT_EQ(DrawnColor(*link), kLinkColor);
    EXPECT_FALSE(DrawnUnderlined(*link));
    EXPECT_FALSE(link->GetFollowed());
  }
}

TEST(AboutBox, EachOpeningShowsTheLinksUnvisited) {
  {
    AboutBoxUnderTest first;
    first.Open();
    first.Mail().SetFollowed(true);
    EXPECT_EQ(DrawnColor(first.Mail()), kVisitedColor);
  }
  AboutBoxUnderTest second;
  second.Open();
  EXPECT_EQ(DrawnColor(second.Mail()), kLinkColor);
  EXPECT_FALSE(second.Mail().GetFollowed());
}

TEST(AboutBox, LinksAreFittedToTheirTextKeepingTheirTopLeftCorner) {
  AboutBoxUnderTest about;
  about.Open();
  ASSERT_TRUE(RunUntil([&] { return Shown(about.Mail()) && Shown(about.Update()); }));
  struct Case {
    CHyperLink* link;
    platform::Rect templateRect;
  } cases[] = {{&about.Mail(), {116, 23, 35, 8}}, {&about.Update(), {46, 37, 160, 8}}};
  for (const Case& c : cases) {
    Gtk::Widget* control = c.link->GetSafeHwnd();
    auto* fixed = dynamic_cast<Gtk::Fixed*>(control->get_parent());
    ASSERT_NE(fixed, nullptr);
    platform::Rect placed = platform::DialogUnitsToPixels(c.templateRect, platform::MeasureBaseUnits(*fixed));
    Gtk::Allocation area = control->get_allocation();
    Gtk::Allocation fixedArea = fixed->get_allocation();
    auto layout = fixed->create_pango_layout(LinkText(*c.link));
    int textWidth = 0, textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    EXPECT_EQ(area.get_x() - fixedArea.get_x(), placed.x) << LinkText(*c.link);
    EXPECT_EQ(area.get_y() - fixedArea.get_y(), placed.y) << LinkText(*c.link);
    EXPECT_EQ(area.get_width(), textWidth) << LinkText(*c.link);
    EXPECT_EQ(area.get_height(), textHeight) << LinkText(*c.link);
  }
}

TEST(AboutBox, HoveringALinkTurnsItRedAndUnderlinedUntilThePointerLeaves) {
  AboutBoxUnderTest about;
  about.Open();
  CHyperLink& link = about.Update();
  ASSERT_TRUE(RunUntil([&] { return Shown(link); }));
  WarpPointerTo(*link.GetSafeHwnd(), 3, 3);
  ASSERT_TRUE(RunUntil([&] { return DrawnColor(link) == kHoverColor; }, 10000));
  EXPECT_TRUE(DrawnUnderlined(link));
  EXPECT_TRUE(link.GetHandCursor());
  WarpPointerTo(*about.GetDlgItem(IDOK), 3, 3);
  ASSERT_TRUE(RunUntil([&] { return DrawnColor(link) == kLinkColor; }, 10000));
  EXPECT_FALSE(DrawnUnderlined(link));
}

TEST(AboutBox, OpensWithTheFocusOnOkAndClosesWithOkEnterEscAndTheCloseBox) {
  struct Case {
    const char* how;
    std::function<void(AboutBoxUnderTest&)> close;
  } cases[] = {
      {"OK", [](AboutBoxUnderTest& about) { static_cast<Gtk::Button*>(about.GetDlgItem(IDOK))->clicked(); }},
      {"Enter", [](AboutBoxUnderTest& about) { SendKey(about, GDK_KEY_Return); }},
      {"Esc", [](AboutBoxUnderTest& about) { SendKey(about, GDK_KEY_Escape); }},
      {"close box", [](AboutBoxUnderTest& about) { about.close(); }},
  };
  for (const Case& c : cases) {
    AboutBoxUnderTest about;
    bool focusOnOk = false;
    bool closed = false;
    // The box runs its own modal loop: the check and the closing come from a source of that loop.
    sigc::connection watch = Glib::signal_timeout().connect(
        [&] {
          if (!about.get_mapped() || !about.has_toplevel_focus()) return true;
          focusOnOk = about.get_focus() == about.GetDlgItem(IDOK);
          c.close(about);
          return false;
        },
        20);
    sigc::connection guard = Glib::signal_timeout().connect_seconds(
        [&] {
          about.response(IDCANCEL);
          return false;
        },
        20);
    about.DoModal();
    closed = !about.get_visible();
    watch.disconnect();
    guard.disconnect();
    EXPECT_TRUE(focusOnOk) << c.how;
    EXPECT_TRUE(closed) << c.how;
  }
}

TEST(AboutBox, TheAboutCommandOpensTheBoxModallyFromTheApplication) {
  std::string caption;
  sigc::connection watch = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          if (!window->get_mapped() || !dynamic_cast<CAboutDlg*>(window)) continue;
          caption = window->get_title();
          static_cast<Gtk::Dialog*>(window)->response(IDOK);
          return false;
        }
        return true;
      },
      20);
  ASSERT_TRUE(theApp.Actions()->has_action("about"));
  theApp.Actions()->activate_action("about");
  watch.disconnect();
  EXPECT_EQ(caption, "About Quorvane (TM)");
}
