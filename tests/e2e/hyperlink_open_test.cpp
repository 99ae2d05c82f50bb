// Clicking the About box's links opens them through the desktop: the default handler for the
// target's scheme, else the web browser registered for "text/html", else an error box. Each case
// runs the About box in a process of its own, whose desktop (applications and their defaults)
// lies wholly in folders of the test, as GIO reads those only once per process.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "e2e_support.h"
#include "main_loop.h"
#include "test_home.h"

namespace {

using Fields = std::map<std::string, std::string>;

class HyperLinkOpen : public testing::Test {
 protected:
  void SetUp() override {
    m_root = MakeTempFolder("desktop");
    m_recorded = m_root + "/arguments";
    // A handler that records the arguments it was started with, one a line; the rename makes the
    // file appear whole.
    m_recorder = m_root + "/record.sh";
    WriteTextFile(m_recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + m_recorded +
                                  ".part' && mv '" + m_recorded + ".part' '" + m_recorded + "'\n");
    g_chmod(m_recorder.c_str(), 0700);
    // The system folders hold no applications, only what decoding images and showing icons needs.
    g_mkdir_with_parents((m_root + "/system/data").c_str(), 0700);
    g_mkdir_with_parents((m_root + "/system/config").c_str(), 0700);
    g_mkdir_with_parents((m_root + "/data/applications").c_str(), 0700);
    symlink("/usr/share/mime", (m_root + "/system/data/mime").c_str());
    symlink("/usr/share/icons", (m_root + "/system/data/icons").c_str());
  }

  // Registers an application for a type and makes it the type's default.
  void RegisterDefault(const std::string& name, const std::string& type, const std::string& exec) {
    WriteTextFile(m_root + "/data/applications/" + name + ".desktop",
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=" + type + ";\n");
    m_defaults += type + "=" + name + ".desktop\n";
  }

  // Opens the About box in a process of its own, clicks the link (or with how "keys", reaches it
  // with Tab and presses Enter) and returns what it showed.
  Fields Click(const std::string& link, const std::string& how = "pointer") {
    WriteTextFile(m_root + "/config/mimeapps.list", "[Default Applications]\n" + m_defaults);
    g_remove(m_recorded.c_str());
    ProcessResult result = RunProgramToEnd(QUORVANE_ABOUT_PROBE, {link, how},
                                           {{"XDG_DATA_HOME", m_root + "/data"},
                                            {"XDG_CONFIG_HOME", m_root + "/config"},
                                            {"XDG_DATA_DIRS", m_root + "/system/data"},
                                            {"XDG_CONFIG_DIRS", m_root + "/system/config"},
                                            {"NO_AT_BRIDGE", "1"}});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    Fields fields;
    std::istringstream lines(result.standardOutput);
    for (std::string line; std::getline(lines, line);) {
      auto equals = line.find('=');
      if (equals == std::string::npos) continue;
      gchar* value = g_strcompress(line.substr(equals + 1).c_str());
      fields[line.substr(0, equals)] = value;
      g_free(value);
    }
    return fields;
  }

  // The arguments the handler was started with, once it has run.
  std::vector<std::string> RecordedArguments() {
    if (!RunUntil([&] { return g_file_test(m_recorded.c_str(), G_FILE_TEST_EXISTS); })) return {};
    std::vector<std::string> arguments;
    std::istringstream lines(ReadTextFile(m_recorded));
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    return arguments;
  }

  std::string m_root, m_recorder, m_recorded, m_defaults;
};

constexpr const char* kLinkColor = "0000ee";
constexpr const char* kVisitedColor = "551a8b";

}  // namespace

TEST_F(HyperLinkOpen, TheSchemesDefaultHandlerOpensTheMailTarget) {
  RegisterDefault("mail", "x-scheme-handler/mailto", m_recorder + " %u");
  Fields shown = Click("mail");
  EXPECT_EQ(shown["tooltip"], QUORVANE_MAIL_TARGET);
  EXPECT_EQ(shown["before"], kLinkColor);
  EXPECT_EQ(shown["message"], "");
  EXPECT_EQ(shown["after"], kVisitedColor);
  EXPECT_EQ(shown["followed"], "1");
  EXPECT_EQ(RecordedArguments(), std::vector<std::string>{QUORVANE_MAIL_TARGET});
}

TEST_F(HyperLinkOpen, TheSchemesDefaultHandlerOpensTheUpdatePage) {
  RegisterDefault("web", "x-scheme-handler/https", m_recorder + " %U");
  Fields shown = Click("update");
  EXPECT_EQ(shown["tooltip"], QUORVANE_UPDATE_URL);
  EXPECT_EQ(shown["after"], kVisitedColor);
  EXPECT_EQ(RecordedArguments(), std::vector<std::string>{QUORVANE_UPDATE_URL});
}

TEST_F(HyperLinkOpen, WithoutAHandlerForTheSchemeTheWebBrowserGetsTheTargetAsOneArgument) {
  RegisterDefault("browser", "text/html", "\"" + m_recorder + "\" --new-window \"%u\" --dropped");
  Fields shown = Click("mail");
  EXPECT_EQ(shown["message"], "");
  EXPECT_EQ(shown["after"], kVisitedColor);
  EXPECT_EQ(RecordedArguments(), (std::vector<std::string>{"--new-window", QUORVANE_MAIL_TARGET}));
}

TEST_F(HyperLinkOpen, WithNothingRegisteredTheUserIsToldWhyAndTheLinkStaysUnvisited) {
  Fields shown = Click("update");
  EXPECT_EQ(shown["message"],
            "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
  EXPECT_EQ(shown["warning"], "1");
  EXPECT_EQ(shown["caption"], "Quorvane (TM)  Copyright (C) 2026 Merrowind");
  EXPECT_EQ(shown["after"], kLinkColor);
  EXPECT_EQ(shown["followed"], "0");
}

TEST_F(HyperLinkOpen, TabReachesEachLinkFromOkInTurnAndEnterOpensIt) {
  RegisterDefault("mail", "x-scheme-handler/mailto", m_recorder + " %u");
  RegisterDefault("web", "x-scheme-handler/https", m_recorder + " %U");
  struct {
    const char* link;
    const char* tabs;
    const char* target;
  } cases[] = {{"mail", "1", QUORVANE_MAIL_TARGET}, {"update", "2", QUORVANE_UPDATE_URL}};
  for (const auto& c : cases) {
    Fields shown = Click(c.link, "keys");
    EXPECT_EQ(shown["tabs"], c.tabs) << c.link;
    EXPECT_EQ(shown["message"], "") << c.link;
    EXPECT_EQ(shown["after"], kVisitedColor) << c.link;
    EXPECT_EQ(RecordedArguments(), std::vector<std::string>{c.target}) << c.link;
  }
}
