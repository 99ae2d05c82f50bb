// A helper program for the end-to-end tests of the hyperlink control. It opens the About box,
// clicks one of its links ("mail" or "update", the first argument) as a user would, or with
// "keys" as the second argument reaches it with Tab from OK and presses Enter; answers the message
// box if one comes, and prints what the user saw as "name=value" lines.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/main.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AboutDlg.h"
#include "dialog_support.h"
#include "e2e_support.h"
#include "key_events.h"
#include "main_loop.h"
#include "message_box.h"
#include "res_bundle.h"
#include "resource.h"
#include "resources.h"

namespace {

class ProbedAboutDlg : public CAboutDlg {
 public:
  using CAboutDlg::CAboutDlg;
  CHyperLink& Link(const std::string& which) { return which == "update" ? m_WebUpdateLink : m_EmailLink; }
};

void Print(const char* name, const std::string& value) {
  gchar* escaped = g_strescape(value.c_str(), nullptr);
  std::printf("%s=%s\n", name, escaped);
  g_free(escaped);
}

std::string Hex(COLORREF color) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(color), GetGValue(color), GetBValue(color));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) return 2;
  Gtk::Main::init_gtkmm_internals();
  RegisterQuorvaneResources();
  platform::SetResourceRoot(QUORVANE_RESOURCE_ROOT);
  platform::SetMessageBoxCaption(platform::LoadString(AFX_IDS_APP_TITLE));
  // A probe that hangs must not hold up the tests.
  g_timeout_add_seconds(
      60, [](gpointer) -> gboolean { std::exit(3); }, nullptr);

  std::unique_ptr<ProbedAboutDlg> dialog = CAboutDlg::Create<ProbedAboutDlg>();
  if (!dialog) return 5;
  dialog->show();
  CHyperLink& link = dialog->Link(argc > 1 ? argv[1] : "mail");
  if (!RunUntil([&] { return link.GetSafeHwnd()->get_mapped(); })) return 4;
  Print("before", Hex(DrawnColor(link)));
  Print("tooltip", link.GetSafeHwnd()->get_tooltip_text());
  MessageBoxAnswerer answerer;
  if (argc > 2 && std::string(argv[2]) == "keys") {
    // Keys go to the window that has the keyboard's focus; without a window manager it asks.
    dialog->present();
    if (!RunUntil([&] { return dialog->has_toplevel_focus(); })) return 6;
    int tabs = 0;
    while (dialog->get_focus() != link.GetSafeHwnd() && tabs < 10) {
      SendKey(*dialog, GDK_KEY_Tab);
      ++tabs;
    }
    Print("tabs", std::to_string(tabs));
    SendKey(*dialog, GDK_KEY_Return);
  } else if (!ClickLink(link)) {
    return 7;
  }
  const SeenMessageBox& seen = answerer.Seen();
  // The link opens from the main loop; a failure's box shows there too.
  RunUntil([&] { return link.GetFollowed() || seen.shown; }, 20000);
  // The colour the link keeps once the pointer has gone elsewhere.
  RunAndRead({"xdotool", "mousemove", "0", "0"});
  RunUntil([&] { return DrawnColor(link) != link.GetHoverColor(); }, 5000);
  Print("message", seen.shown ? seen.text : "");
  Print("caption", seen.caption);
  Print("warning", seen.warningIcon ? "1" : "0");
  Print("after", Hex(DrawnColor(link)));
  Print("followed", link.GetFollowed() ? "1" : "0");
  std::fflush(stdout);
  return 0;
}
