// Every dialog opened the way an assistive tool opens it, by an action through the accessibility
// bus, then driven by the keyboard: the dialog does its work, and the program still answers the
// tool and the user afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "e2e_support.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "test_home.h"

namespace {

constexpr const char* kActor = QUORVANE_SOURCE_DIR "/tests/support/atspi_act.py";
constexpr const char* kProfile = "/config/Merrowind/Quorvane (TM)  Copyright (C) 2026 Merrowind.ini";

class AssistiveDialogs : public testing::Test {
 protected:
  void SetUp() override {
    server.Page("/a", "<html><head><title>Page A</title></head><body>a</body></html>");
    instance = std::make_unique<RunningInstance>(std::vector<std::string>{server.Url("/a")});
    ASSERT_TRUE(instance->WaitForWindow("Page A -- Quorvane (TM)", server));
  }

  // What the tool's call ended with: 0 done, 1 not found, 2 no answer.
  int Act(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {kActor, std::to_string(instance->Pid())};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProcessResult result = RunProgramToEnd("/usr/bin/python3", all, {}, 120000);
    EXPECT_EQ(result.standardError, "");
    return result.exitStatus;
  }

  // Keys pressed with the pointer on the window, where the keyboard goes without a window manager.
  static void PressKeysOn(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> command = {"xdotool", "mousemove", "--window", window, "30", "30", "key"};
    command.insert(command.end(), keys.begin(), keys.end());
    RunAndRead(command);
  }

  // Opens a dialog by the action of its menu item, presses keys on it and waits until it has gone.
  void OpenPressAndClose(const std::string& menuItem, const std::string& caption,
                         const std::vector<std::string>& keys) {
    ASSERT_EQ(Act({menuItem, "menu item"}), 0);
    std::string dialog = WaitForWindowOfProcess(instance->Pid(), caption);
    ASSERT_NE(dialog, "");
    PressKeysOn(dialog, keys);
    EXPECT_TRUE(WindowGone(caption));
  }

  bool WindowGone(const std::string& caption) {
    return RunUntil([&] { return WindowsOfProcess(instance->Pid(), caption).empty(); });
  }

  // The program answers the tool (its windows are listed) and the user (a typed address loads).
  void ExpectAnswering(const std::string& what) {
    EXPECT_EQ(Act({}), 0) << what;
    server.Page("/b", "<html><head><title>Page B</title></head><body>b</body></html>");
    EXPECT_EQ(Act({"Address Bar:", "text", server.Url("/b")}), 0) << what;
    EXPECT_EQ(Act({"Go!", "push button"}), 0) << what;
    EXPECT_TRUE(instance->WaitForWindow("Page B -- Quorvane (TM)", server)) << what;
  }

  TestHttpServer server;
  std::unique_ptr<RunningInstance> instance;
};

TEST_F(AssistiveDialogs, PreferencesOpenedByAToolStoresWhatTheKeysChose) {
  // Start-up stored "TRUE"; from OK, Shift+Tab reaches the box, Space clears it, Enter is OK.
  OpenPressAndClose("Preferences", "Preferences", {"shift+Tab", "space", "Return"});
  EXPECT_NE(ReadTextFile(instance->Home() + kProfile).find("OpenNewWindowsMinimized=FALSE"), std::string::npos);
  ExpectAnswering("Preferences");
}

TEST_F(AssistiveDialogs, AboutBoxOpenedByAToolClosesWithEsc) {
  OpenPressAndClose("About Quorvane...", "About Quorvane (TM)", {"Tab", "Tab", "Escape"});
  ExpectAnswering("About");
}

TEST_F(AssistiveDialogs, FileOpenOpenedByAToolClosesWithEsc) {
  OpenPressAndClose("Open...", "Open", {"Escape"});
  ExpectAnswering("Open");
}

// While a modal dialog is up, the tool finds the commands it covers (those that open a dialog or a
// window, or act on the page) disabled, and acting on them opens nothing more; the dialog's end
// gives them back, so that the next dialog opens by its item.
TEST_F(AssistiveDialogs, ADialogUpDisablesTheCommandsItCovers) {
  struct Case {
    const char* item;
    const char* caption;
  } cases[] = {{"Preferences", "Preferences"}, {"About Quorvane...", "About Quorvane (TM)"}, {"Open...", "Open"}};
  const std::vector<std::pair<std::string, std::string>> covered = {{"New", "menu item"},
                                                                    {"Open...", "menu item"},
                                                                    {"Preferences", "menu item"},
                                                                    {"About Quorvane...", "menu item"},
                                                                    {"Go!", "push button"}};
  for (const Case& c : cases) {
    ASSERT_EQ(Act({c.item, "menu item"}), 0) << c.item;
    std::string dialog = WaitForWindowOfProcess(instance->Pid(), c.caption);
    ASSERT_NE(dialog, "") << c.item;
    for (const auto& [name, role] : covered) EXPECT_EQ(Act({name, role}), 3) << name << " under " << c.caption;
    EXPECT_EQ(WindowsOfProcess(instance->Pid(), c.caption).size(), 1u) << c.caption;
    PressKeysOn(dialog, {"Escape"});
    EXPECT_TRUE(WindowGone(c.caption)) << c.caption;
  }
  ExpectAnswering("after the dialogs");
}

// A stop box raised inside a dialog the tool opened: OK cannot save where the profile has become
// a folder, the box says so and closes with Enter, and the dialog stays for Escape.
TEST_F(AssistiveDialogs, MessageBoxOfADialogFromAToolClosesWithEnter) {
  std::string profile = instance->Home() + kProfile;
  ASSERT_EQ(rename(profile.c_str(), (profile + ".saved").c_str()), 0);
  ASSERT_EQ(mkdir(profile.c_str(), 0700), 0);
  ASSERT_EQ(Act({"Preferences", "menu item"}), 0);
  std::string dialog = WaitForWindowOfProcess(instance->Pid(), "Preferences");
  ASSERT_NE(dialog, "");
  PressKeysOn(dialog, {"shift+Tab", "space", "Return"});
  std::string box = WaitForWindowOfProcess(instance->Pid(), "Quorvane (TM)  Copyright");
  ASSERT_NE(box, "");
  PressKeysOn(box, {"Return"});
  EXPECT_TRUE(WindowGone("Quorvane (TM)  Copyright"));
  PressKeysOn(dialog, {"Escape"});
  EXPECT_TRUE(WindowGone("Preferences"));
  rmdir(profile.c_str());
  rename((profile + ".saved").c_str(), profile.c_str());
  ExpectAnswering("message box");
}

}  // namespace
