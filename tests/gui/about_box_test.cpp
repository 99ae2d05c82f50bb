// The About box: its two links with their targets, tooltips and colours, their fitting to the
// text, hovering with the real pointer, and how the box opens and closes.
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolbutton.h>

#include <functional>

#include "AboutDlg.h"
#include "Quorvane.h"
#include "browser_window.h"
#include "dialog_support.h"
#include "e2e_support.h"
#include "key_events.h"
#include "main_loop.h"
#include "resource.h"

namespace {

class AboutBoxUnderTest : public CAboutDlg {
 public:
  using CAboutDlg::CAboutDlg;
  CHyperLink& Mail() { return m_EmailLink; }
  CHyperLink& Update() { return m_WebUpdateLink; }
  Gtk::Button& Ok() { return *dynamic_cast<Gtk::Button*>(FindByAccessibleName(*this, "OK")); }
};

std::unique_ptr<AboutBoxUnderTest> Open() {
  std::unique_ptr<AboutBoxUnderTest> about = CAboutDlg::Create<AboutBoxUnderTest>();
  if (about) about->show();
  return about;
}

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

// Where a widget lies in its window.
Gdk::Rectangle PlaceOf(Gtk::Widget& widget) {
  int x = 0, y = 0;
  widget.translate_coordinates(*widget.get_toplevel(), 0, 0, x, y);
  return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

// Whether GTK shows a tooltip now: its tooltip window is a top-level of its own, mapped while the
// tooltip is up.
bool TooltipShown() {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (window->get_mapped() && std::string(G_OBJECT_TYPE_NAME(window->gobj())) == "GtkTooltipWindow") return true;
  return false;
}

// The toolbar's button of an action.
Gtk::Widget* ToolButtonOf(Gtk::Toolbar& toolbar, const std::string& action) {
  for (int i = 0; i < toolbar.get_n_items(); ++i) {
    auto* button = dynamic_cast<Gtk::ToolButton*>(toolbar.get_nth_item(i));
    const char* name = button ? gtk_actionable_get_action_name(GTK_ACTIONABLE(button->gobj())) : nullptr;
    if (name && action == name) return button;
  }
  return nullptr;
}

CAboutDlg* ShownAboutBox() {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* about = dynamic_cast<CAboutDlg*>(window); about && about->get_mapped()) return about;
  return nullptr;
}

}  // namespace

TEST(AboutBox, ShowsTheProgramIconAndTheEngineReleaseTheBuildRequires) {
  auto about = Open();
  ASSERT_TRUE(about);
  auto* icon = dynamic_cast<Gtk::Image*>(FindById(*about, "icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->get_pixbuf());
  auto* requirements = dynamic_cast<Gtk::Label*>(FindById(*about, "requirements"));
  ASSERT_NE(requirements, nullptr);
  EXPECT_EQ(requirements->get_text(),
            std::string("System Requirements:  WebKitGTK ") + QUORVANE_MIN_WEBKIT + " or Higher");
}

TEST(AboutBox, ShowsItsLinesInTheirOrder) {
  auto about = Open();
  ASSERT_TRUE(about);
  ASSERT_TRUE(RunUntil([&] { return Shown(about->Mail()) && Shown(about->Update()); }));
  EXPECT_EQ(about->get_title(), "About Quorvane (TM)");
  auto text = [&](const char* id) { return dynamic_cast<Gtk::Label&>(*FindById(*about, id)).get_text(); };
  EXPECT_EQ(text("product"), "Quorvane (TM)  Beta Ver. 1.1");
  EXPECT_EQ(text("mail_hint"), "( Click on name to E-mail )");
  EXPECT_EQ(about->Ok().get_label(), "OK");
  Gdk::Rectangle product = PlaceOf(*FindById(*about, "product"));
  Gdk::Rectangle rights = PlaceOf(*FindById(*about, "rights"));
  Gdk::Rectangle hint = PlaceOf(*FindById(*about, "mail_hint"));
  Gdk::Rectangle requirements = PlaceOf(*FindById(*about, "requirements"));
  Gdk::Rectangle mail = PlaceOf(*about->Mail().GetSafeHwnd());
  Gdk::Rectangle update = PlaceOf(*about->Update().GetSafeHwnd());
  Gdk::Rectangle ok = PlaceOf(about->Ok());
  // The product line; the rights notice, the author's name and the mail hint in one line; the
  // update line; the requirements; OK.
  EXPECT_LT(product.get_y(), rights.get_y());
  EXPECT_EQ(mail.get_y(), rights.get_y());
  EXPECT_EQ(hint.get_y(), rights.get_y());
  EXPECT_LT(rights.get_x() + rights.get_width(), mail.get_x());
  EXPECT_LT(mail.get_x() + mail.get_width(), hint.get_x());
  EXPECT_LT(rights.get_y(), update.get_y());
  EXPECT_LT(update.get_y(), requirements.get_y());
  EXPECT_LT(requirements.get_y(), ok.get_y());
}

TEST(AboutBox, LinksShowTheirTextsAndTargetsAndStartUnvisited) {
  auto about = Open();
  ASSERT_TRUE(about);
  ASSERT_TRUE(RunUntil([&] { return Shown(about->Mail()) && Shown(about->Update()); }));
  EXPECT_EQ(LinkText(about->Mail()), QUORVANE_AUTHOR);
  EXPECT_EQ(about->Mail().GetTarget(), QUORVANE_MAIL_TARGET);
  EXPECT_EQ(about->Mail().GetSafeHwnd()->get_tooltip_text(), QUORVANE_MAIL_TARGET);
  EXPECT_EQ(LinkText(about->Update()), std::string("Click Here for Updates:  ") + QUORVANE_UPDATE_URL);
  EXPECT_EQ(about->Update().GetTarget(), QUORVANE_UPDATE_URL);
  EXPECT_EQ(about->Update().GetSafeHwnd()->get_tooltip_text(), QUORVANE_UPDATE_URL);
  for (CHyperLink* link : {&about->Mail(), &about->Update()}) {
    EXPECT_EQ(DrawnColor(*link), kLinkColor);
    EXPECT_FALSE(DrawnUnderlined(*link));
    EXPECT_FALSE(link->GetFollowed());
  }
}

TEST(AboutBox, EachOpeningShowsTheLinksUnvisited) {
  {
    auto first = Open();
    ASSERT_TRUE(first);
    first->Mail().SetFollowed(true);
    EXPECT_EQ(DrawnColor(first->Mail()), kVisitedColor);
  }
  auto second = Open();
  ASSERT_TRUE(second);
  EXPECT_EQ(DrawnColor(second->Mail()), kLinkColor);
  EXPECT_FALSE(second->Mail().GetFollowed());
}

TEST(AboutBox, LinksAreFittedToTheirTextAtTheStartOfTheirPlace) {
  auto about = Open();
  ASSERT_TRUE(about);
  ASSERT_TRUE(RunUntil([&] { return Shown(about->Mail()) && Shown(about->Update()); }));
  Gdk::Rectangle product = PlaceOf(*FindById(*about, "product"));
  Gdk::Rectangle rights = PlaceOf(*FindById(*about, "rights"));
  for (CHyperLink* link : {&about->Mail(), &about->Update()}) {
    Gtk::Widget& control = *link->GetSafeHwnd();
    auto layout = control.create_pango_layout(LinkText(*link));
    int textWidth = 0, textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    EXPECT_EQ(control.get_allocated_width(), textWidth) << LinkText(*link);
    EXPECT_EQ(control.get_allocated_height(), textHeight) << LinkText(*link);
  }
  // The update line starts where the product line does; the author's name stands level with the
  // rights notice.
  EXPECT_EQ(PlaceOf(*about->Update().GetSafeHwnd()).get_x(), product.get_x());
  EXPECT_EQ(PlaceOf(*about->Mail().GetSafeHwnd()).get_y(), rights.get_y());
}

TEST(AboutBox, HoveringALinkTurnsItRedAndUnderlinedUntilThePointerLeaves) {
  auto about = Open();
  ASSERT_TRUE(about);
  CHyperLink& link = about->Update();
  ASSERT_TRUE(RunUntil([&] { return Shown(link); }));
  WarpPointerTo(*link.GetSafeHwnd(), 3, 3);
  ASSERT_TRUE(RunUntil([&] { return DrawnColor(link) == kHoverColor; }, 10000));
  EXPECT_TRUE(DrawnUnderlined(link));
  EXPECT_TRUE(link.GetHandCursor());
  WarpPointerTo(about->Ok(), 3, 3);
  ASSERT_TRUE(RunUntil([&] { return DrawnColor(link) == kLinkColor; }, 10000));
  EXPECT_FALSE(DrawnUnderlined(link));
}

TEST(AboutBox, OpensWithTheFocusOnOkAndClosesWithOkEnterEscAndTheCloseBox) {
  struct Case {
    const char* how;
    std::function<void(AboutBoxUnderTest&)> close;
  } cases[] = {
      {"OK", [](AboutBoxUnderTest& about) { about.Ok().clicked(); }},
      {"Enter", [](AboutBoxUnderTest& about) { SendKey(about, GDK_KEY_Return); }},
      {"Esc", [](AboutBoxUnderTest& about) { SendKey(about, GDK_KEY_Escape); }},
      {"close box", [](AboutBoxUnderTest& about) { about.close(); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<AboutBoxUnderTest> about = CAboutDlg::Create<AboutBoxUnderTest>();
    ASSERT_TRUE(about);
    bool focusOnOk = false;
    RunModal(*about, [&] {
      focusOnOk = about->get_focus() == &about->Ok();
      c.close(*about);
    });
    EXPECT_TRUE(focusOnOk) << c.how;
    EXPECT_FALSE(about->get_visible()) << c.how;
  }
}

TEST(AboutBox, TheAboutCommandOpensTheBoxModallyFromTheApplication) {
  std::string caption;
  sigc::connection watch = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          if (!window->get_mapped() || !dynamic_cast<CAboutDlg*>(window)) continue;
          caption = window->get_title();
          static_cast<Gtk::Dialog*>(window)->response(Gtk::RESPONSE_OK);
          return false;
        }
        return true;
      },
      20);
  BrowserWindow window;
  ASSERT_TRUE(window.App().Application()->has_action("about"));
  window.App().Application()->activate_action("about");
  EXPECT_TRUE(RunUntil([&] { return !caption.empty(); }));
  watch.disconnect();
  EXPECT_EQ(caption, "About Quorvane (TM)");
}

// The About button's tooltip, up while the pointer rests on the button, goes as a click opens the
// box, and does not come back while the box is up: it would stay painted over the page.
TEST(AboutBox, TheAboutButtonsTooltipGoesWhileTheBoxIsUp) {
  BrowserWindow window;
  Gtk::Widget* button = ToolButtonOf(window.Frame().ToolBar(), "app.about");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(RunUntil([&] { return button->get_mapped(); }));
  WarpPointerTo(*button, button->get_allocated_width() / 2, button->get_allocated_height() / 2);
  ASSERT_TRUE(RunUntil(TooltipShown, 10000)) << "the tooltip did not show";
  RunAndRead({"xdotool", "click", "1"});
  ASSERT_TRUE(RunUntil([] { return ShownAboutBox() != nullptr; }));
  EXPECT_FALSE(TooltipShown());
  // The hand that clicked moves a little on the button, as hands do. Without a cover GTK shows the
  // tooltip again at once (it is still browsing tooltips) and leaves it there, over the window the
  // box covers. It waits at most half a second before it shows one: this waits for one six times
  // as long.
  RunAndRead({"xdotool", "mousemove_relative", "--", "1", "0"});
  EXPECT_FALSE(RunUntil(TooltipShown, 3000)) << "a tooltip shows while the About box is up";
  ShownAboutBox()->response(Gtk::RESPONSE_OK);
  EXPECT_TRUE(RunUntil([] { return ShownAboutBox() == nullptr; }));
  // The pointer leaves for the screen's far corner: the next test's window opens where this one
  // was, and a tooltip of its toolbar would take that test's clicks on the page.
  RunAndRead({"xdotool", "mousemove", "--", "100000", "100000"});
}
