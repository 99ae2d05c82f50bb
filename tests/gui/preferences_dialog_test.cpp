// The Preferences dialog: what it shows for each stored value, what OK writes, and that Cancel,
// Esc and the close box write nothing. The dialog runs modally as in the program; the test acts
// on it from the main loop once it is on screen, as a user would.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>

#include <functional>
#include <optional>

#include "PreferencesDlg.h"
#include "browser_window.h"
#include "dialog_support.h"
#include "key_events.h"
#include "main_loop.h"
#include "message_box.h"
#include "profile.h"
#include "resource.h"
#include "settings.h"

namespace {

// Fixture whose tests share one pattern: Store puts a value in the profile, Open builds a dialog,
// RunModal shows it and runs a callback against its controls, and Stored reads back what the
// profile holds after the dialog has ended.
class PreferencesDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    CQuorvaneApp::ChooseProfile();
    // Removes a profile left by an earlier test, so that a test starts with no stored value.
    g_remove(platform::ProfilePath().c_str());
  }

  // Deleting the file first makes nullopt mean that the entry is missing altogether, not that it
  // holds an old value. ASSERT_TRUE needs a function returning void, and on failure it leaves only
  // this helper, not the calling test.
  static void Store(const std::optional<std::string>& value) {
    g_remove(platform::ProfilePath().c_str());
    if (value) {
      ASSERT_TRUE(platform::WriteProfileString(kSettingsSection, kOpenNewWindowsMinimized, *value));
    }
  }
  // Returns the raw text rather than a boolean, so that tests can tell "true" from "TRUE".
  static std::string Stored() { return platform::GetProfileString(kSettingsSection, kOpenNewWindowsMinimized); }

  static std::unique_ptr<CPreferencesDlg> Open() {
    std::unique_ptr<CPreferencesDlg> dialog = CPreferencesDlg::Create();
    // EXPECT_TRUE is used because ASSERT_TRUE cannot appear in a function that returns a value.
    EXPECT_TRUE(dialog);
    return dialog;
  }
  // The controls as assistive technologies name them.
  static Gtk::CheckButton& Box(CDialogBase& dialog) {
    return *dynamic_cast<Gtk::CheckButton*>(FindByAccessibleName(dialog, "Open new windows minimized"));
  }
  static Gtk::Button& Button(CDialogBase& dialog, const std::string& name) {
    return *dynamic_cast<Gtk::Button*>(FindByAccessibleName(dialog, name));
  }
};

TEST_F(PreferencesDialogTest, OpensWithTheStoredValueAndOkWritesItInCapitals) {
  // Case is ignored on reading, but nothing else is forgiven: "True" checks the box, while "TRUE "
  // with its trailing space, "1" and "yes" leave it clear. OK then writes the box's state in the
  // standard spelling, so "true" becomes "TRUE" and "yes" becomes "FALSE".
  struct Case {
    std::optional<std::string> stored;
    bool checked;
    const char* written;
  } cases[] = {{"TRUE", true, "TRUE"},    {"true", true, "TRUE"},  {"True", true, "TRUE"},
               {"FALSE", false, "FALSE"}, {"", false, "FALSE"},    {std::nullopt, false, "FALSE"},
               {"1", false, "FALSE"},     {"yes", false, "FALSE"}, {"TRUE ", false, "FALSE"},
               {" TRUE", false, "FALSE"}};
  for (const Case& c : cases) {
    // The quotes make leading and trailing spaces visible in a failure message.
    std::string name = c.stored ? "\"" + *c.stored + "\"" : "missing";
    Store(c.stored);
    auto dialog = Open();
    // Starts as the opposite of the expected state, so the check fails if the callback never ran.
    bool checked = !c.checked;
    int result = RunModal(*dialog, [&] {
      checked = Box(*dialog).get_active();
      Button(*dialog, "OK").clicked();
    });
    EXPECT_EQ(result, IDOK) << name;
    EXPECT_EQ(checked, c.checked) << name;
    EXPECT_EQ(Stored(), c.written) << name;
  }
}

TEST_F(PreferencesDialogTest, OkStoresTheToggledBox) {
  // Both directions are needed: from "FALSE" the click must store "TRUE", and from "TRUE" it must
  // store "FALSE". A dialog that wrote a constant would pass only one of them.
  for (bool initial : {false, true}) {
    Store(initial ? "TRUE" : "FALSE");
    auto dialog = Open();
    RunModal(*dialog, [&] {
      Box(*dialog).clicked();
      Button(*dialog, "OK").clicked();
    });
    EXPECT_EQ(Stored(), initial ? "FALSE" : "TRUE");
  }
}

TEST_F(PreferencesDialogTest, CancelEscAndTheCloseBoxWriteNothing) {
  // Each ending takes the dialog as a parameter, so one loop body can check all three ways of
  // leaving without saving.
  const std::function<void(CDialogBase&)> endings[] = {
      [](CDialogBase& dialog) { Button(dialog, "Cancel").clicked(); },
      [](CDialogBase& dialog) { SendKey(dialog, GDK_KEY_Escape); },
      [](CDialogBase& dialog) { dialog.close(); },
  };
  for (const auto& end : endings) {
    // The lower case matters. OK writes capitals, so finding "true" unchanged shows that nothing
    // was written, not even the same setting again.
    Store("true");
    auto dialog = Open();
    int result = RunModal(*dialog, [&] {
      // The box is toggled first so that there is an unsaved change to throw away.
      Box(*dialog).clicked();
      end(*dialog);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Stored(), "true");
    // A second dialog object reads the profile afresh, so the toggle made in the first cannot
    // carry over.
    auto reopened = Open();
    bool checked = false;
    RunModal(*reopened, [&] {
      checked = Box(*reopened).get_active();
      Button(*reopened, "Cancel").clicked();
    });
    EXPECT_TRUE(checked) << "reopening shows what is stored, not what was toggled";
  }
  // With no profile file at all, Cancel must not create one either.
  Store(std::nullopt);
  auto dialog = Open();
  RunModal(*dialog, [&] { Button(*dialog, "Cancel").clicked(); });
  EXPECT_FALSE(g_file_test(platform::ProfilePath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(PreferencesDialogTest, FocusStartsOnOkAndEnterMeansOk) {
  Store("FALSE");
  auto dialog = Open();
  Gtk::Widget* focus = nullptr;
  int result = RunModal(*dialog, [&] {
    // Read before anything else is done to the dialog, so it is the initial focus.
    focus = dialog->get_focus();
    // Checking the box from code does not move the focus, so Return is pressed with the focus
    // still where the dialog put it.
    Box(*dialog).set_active(true);
    SendKey(*dialog, GDK_KEY_Return);
  });
  EXPECT_EQ(focus, &Button(*dialog, "OK"));
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Stored(), "TRUE");
  EXPECT_EQ(dialog->get_title(), "Preferences");
}

TEST_F(PreferencesDialogTest, TabFollowsTheLayoutTheBoxThenOkThenCancel) {
  Store("FALSE");
  auto dialog = Open();
  // Records the starting focus and the focus after each of three Tabs. As the focus starts on OK,
  // the order box, OK, Cancel is seen as OK, Cancel, box, OK, and the last entry shows that it
  // wraps round.
  std::vector<Gtk::Widget*> focused;
  RunModal(*dialog, [&] {
    focused.push_back(dialog->get_focus());
    for (int press = 0; press < 3; ++press) {
      SendKey(*dialog, GDK_KEY_Tab);
      focused.push_back(dialog->get_focus());
    }
    Button(*dialog, "Cancel").clicked();
  });
  EXPECT_EQ(focused, (std::vector<Gtk::Widget*>{&Button(*dialog, "OK"), &Button(*dialog, "Cancel"), &Box(*dialog),
                                                &Button(*dialog, "OK")}));
}

TEST_F(PreferencesDialogTest, ASettingThatCannotBeSavedIsSaidAndTheDialogStaysOpen) {
  Store("FALSE");
  // A folder where the profile should be: the write is refused.
  std::string saved = platform::ProfilePath() + ".saved";
  // The profile is moved aside rather than deleted, so that it can be put back later. Store must
  // have run before this, or there would be no file to rename.
  ASSERT_EQ(g_rename(platform::ProfilePath().c_str(), saved.c_str()), 0);
  ASSERT_EQ(g_mkdir(platform::ProfilePath().c_str(), 0700), 0);
  auto dialog = Open();
  // Created before the dialog runs, so it is already in place when the failing OK brings up the
  // message box.
  MessageBoxAnswerer answerer;
  bool openAfterFailure = false;
  int result = RunModal(*dialog, [&] {
    Box(*dialog).set_active(true);
    Button(*dialog, "OK").clicked();
    // The conditions are taken in order: first wait up to ten seconds for the message, then check
    // that the dialog is still open and on screen with the box still checked.
    openAfterFailure = RunUntil([&] { return answerer.Seen().shown; }, 10000) && dialog->IsOpen() &&
                       dialog->get_mapped() && Box(*dialog).get_active();
    // Mended, OK stores the choice that was kept.
    g_rmdir(platform::ProfilePath().c_str());
    // The folder has to be gone by now, because a file cannot be renamed over a directory.
    g_rename(saved.c_str(), platform::ProfilePath().c_str());
    Button(*dialog, "OK").clicked();
  });
  EXPECT_TRUE(openAfterFailure);
  EXPECT_TRUE(answerer.Seen().stopIcon);
  // rfind with position 0 tests for a prefix: the message must begin with this text and the path,
  // and whatever follows is left open.
  EXPECT_EQ(answerer.Seen().text.rfind("Unable to save the preferences in\n" + platform::ProfilePath(), 0), 0u)
      << answerer.Seen().text;
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Stored(), "TRUE");
}

TEST_F(PreferencesDialogTest, FilePreferencesRunsItModallyOverTheMainWindow) {
  BrowserWindow window("about:blank");
  Store("FALSE");
  bool modalOverFrame = false;
  // The timer is connected before the command is given, so the dialog is found and answered even
  // if the command does not return until it closes. Every 20 ms it looks through the toplevel
  // windows for a Preferences dialog that is on screen.
  sigc::connection poll = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
          auto* dialog = dynamic_cast<CPreferencesDlg*>(top);
          if (!dialog || !dialog->get_mapped()) continue;
          modalOverFrame = dialog->get_modal() && dialog->get_transient_for() == &window.Frame();
          Box(*dialog).set_active(true);
          Button(*dialog, "OK").clicked();
          // Leaves the loop at once, since OK may have closed the dialog and changed the set of
          // windows. Returning false also stops the timer, while true below keeps it looking.
          return false;
        }
        return true;
      },
      20);
  window.Command("preferences");
  EXPECT_TRUE(RunUntil([&] { return Stored() == "TRUE"; }));
  // If the dialog never appeared the timer is still running, and its callback refers to locals of
  // this test. Disconnecting one that has already stopped does nothing.
  poll.disconnect();
  EXPECT_TRUE(modalOverFrame);
  EXPECT_EQ(Stored(), "TRUE");
}

}  // namespace
