// "RegServer" and "UnregServer" with the built program: what they write to HKEY_CLASSES_ROOT (our
// registry file), the type library's keys and the bus activation file, in a private data folder.
#include "registration.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "e2e_support.h"
#include "http_server.h"
#include "registry_file.h"
#include "test_home.h"

namespace {

namespace fs = std::filesystem;

// Key paths are relative to HKEY_CLASSES_ROOT, the hive that ReadHive builds. The doubled
// backslashes are C++ escapes, so each stands for one separator.
constexpr const char* kClassKey = "CLSID\\{B673B36B-EBB9-11D4-A864-0080C8F7C662}";
constexpr const char* kTypeLibKey = "TypeLib\\{B673B368-EBB9-11D4-A864-0080C8F7C662}\\1.0";

// A data folder and a config folder of their own; no display, so a course that wanted one fails.
struct Folders {
  // Members are initialised in the order they are declared, and data and config are built from
  // root, so root has to stay first.
  std::string root = MakeTempFolder("registration");
  std::string data = root + "/data";
  std::string config = root + "/config";
  Environment Env() const { return {{"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", config}, {"DISPLAY", ""}}; }
  std::string RegistryPath() const { return ClassesRootPath(data); }
  std::string ServicePath() const { return data + "/dbus-1/services/com.merrowind.Quorvane.CTestATL.service"; }
};

// Uses EXPECT rather than ASSERT because a function that returns a value cannot hold an ASSERT.
// When the read fails, the test is marked as failed and the caller goes on with whatever the hive
// holds.
registry::RegistryHive ReadHive(const Folders& folders) {
  registry::RegistryHive hive("HKEY_CLASSES_ROOT");
  std::string error;
  EXPECT_TRUE(registry::ReadRegistryFile(folders.RegistryPath(), &hive, &error)) << error;
  return hive;
}

// The empty name selects a key's default value. A value that is absent comes back as "<missing>",
// so a comparison that fails shows that nothing was there instead of an empty string.
std::string Default(const registry::RegistryHive& hive, const std::string& key) {
  return hive.GetString(key, "").value_or("<missing>");
}

// The program (and, when asked, its type library) copied into folder.
std::string CopyProgram(const std::string& folder, bool withTypeLibrary = true) {
  // Without an overwrite option copy_file throws when the target exists, so a folder can take only
  // one copy of the program.
  fs::create_directories(folder);
  std::string program = folder + "/quorvane";
  fs::copy_file(QUORVANE_BINARY, program);
  // Here the type library lies beside the program under the program's full name plus ".tlb".
  // Leaving it out gives the tests a program with no library next to it.
  if (withTypeLibrary) fs::copy_file(std::string(QUORVANE_BINARY) + ".tlb", program + ".tlb");
  return program;
}

// Checks the three places that must agree on where the program is: the class's LocalServer32
// value, the activation file's command and the type library's registered path. It holds only for a
// library that lies beside the program, and program must be spelled exactly as it is registered.
void ExpectRegisteredFrom(const Folders& folders, const std::string& program) {
  registry::RegistryHive hive = ReadHive(folders);
  EXPECT_EQ(Default(hive, std::string(kClassKey) + "\\LocalServer32"), program);
  // The activation file is compared as a parsed command, word by word, so a path with blanks or
  // quotes must come back as one unchanged word.
  EXPECT_EQ(ActivationCommand(ReadTextFile(folders.ServicePath())),
            (std::vector<std::string>{"com.merrowind.Quorvane.CTestATL", program, "-Embedding"}));
  EXPECT_EQ(RegisteredTypeLibraryFile(folders.data), program + ".tlb");
}

// g_file_test follows symbolic links, so a link whose target is gone counts as not existing.
bool Exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

}  // namespace

TEST(Registration, RegServerWritesTheIdentityTheClassTheTypeLibraryAndTheActivationFile) {
  Folders folders;
  ProcessResult result = RunToEnd({"/RegServer"}, folders.Env());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
  registry::RegistryHive hive = ReadHive(folders);
  // The identifiers differ only in the last digits of their first group: 368 is the type library,
  // 369 the application and 36B the class. Mixing them up is easy and shows only as a failed row.
  const std::string app = "{B673B369-EBB9-11D4-A864-0080C8F7C662}";
  const std::string clsid = "{B673B36B-EBB9-11D4-A864-0080C8F7C662}";
  // An empty name stands for the key's default value, as in Default.
  struct Row {
    std::string key, name, value;
  } rows[] = {
      {"AppID\\" + app, "", "Quorvane"},
      {"AppID\\Quorvane.EXE", "AppID", app},
      {"Quorvane.CTestATL.1", "", "CTestATL Class"},
      {"Quorvane.CTestATL.1\\CLSID", "", clsid},
      {"Quorvane.CTestATL", "", "CTestATL Class"},
      {"Quorvane.CTestATL\\CLSID", "", clsid},
      {"Quorvane.CTestATL\\CurVer", "", "Quorvane.CTestATL.1"},
      {kClassKey, "", "CTestATL Class"},
      {kClassKey, "AppID", app},
      {std::string(kClassKey) + "\\ProgID", "", "Quorvane.CTestATL.1"},
      {std::string(kClassKey) + "\\VersionIndependentProgID", "", "Quorvane.CTestATL"},
      {std::string(kClassKey) + "\\TypeLib", "", "{B673B368-EBB9-11D4-A864-0080C8F7C662}"},
      {kTypeLibKey, "", "Quorvane 1.0 Type Library"},
      {std::string(kTypeLibKey) + "\\FLAGS", "", "0"},
      {std::string(kTypeLibKey) + "\\HELPDIR", "", fs::path(QUORVANE_BINARY).parent_path().string()},
  };
  // GetString gives an optional, and an empty optional never equals a string, so a missing value
  // fails its row whatever text was expected.
  for (const Row& row : rows) EXPECT_EQ(hive.GetString(row.key, row.name), row.value) << row.key << " " << row.name;
  // This key must exist and hold nothing. GetString could not tell that from a key that is absent,
  // so the key itself is looked up.
  const registry::RegistryKey* programmable = hive.Find(std::string(kClassKey) + "\\Programmable");
  ASSERT_NE(programmable, nullptr);
  EXPECT_FALSE(programmable->defaultValue);
  EXPECT_TRUE(programmable->values.empty());
  // The built program is expected under its canonical path, with symbolic links resolved, so the
  // build path is resolved before the comparison.
  ExpectRegisteredFrom(folders, fs::canonical(QUORVANE_BINARY).string());
  // Registration needs no display and leaves the profile alone.
  EXPECT_FALSE(Exists(folders.config));
  std::string text;
  std::string error;
  ASSERT_TRUE(registry::DecodeRegistryText(ReadTextFile(folders.RegistryPath()), &text, &error)) << error;
  // FF FE is the byte order mark of little-endian UTF-16. Searching backwards from position 0 can
  // match only at the start, which makes rfind a prefix test here and on the next line.
  EXPECT_EQ(ReadTextFile(folders.RegistryPath()).rfind("\xFF\xFE", 0), 0u);
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\", 0), 0u);
}

TEST(Registration, RegisteringFromAnotherFolderMovesTheClassThere) {
  Folders folders;
  ASSERT_EQ(RunToEnd({"/RegServer"}, folders.Env()).exitStatus, 0);
  std::string error;
  // Plants a key below the class that registration itself does not write. Only a registration that
  // replaces the class's whole subtree, instead of writing over single values, makes it go away.
  ASSERT_TRUE(registry::UpdateRegistryFile(
      folders.RegistryPath(), "HKEY_CLASSES_ROOT",
      [](registry::RegistryHive& hive) {
        hive.SetDefault(std::string(kClassKey) + "\\Stale", "left by an older version");
      },
      &error))
      << error;
  std::string copy = CopyProgram(folders.root + "/elsewhere");
  // Runs the copy against the same data folder, so it meets the first registration and the planted
  // key.
  ProcessResult result = RunProgramToEnd(copy, {"/RegServer"}, folders.Env());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(ReadHive(folders).Find(std::string(kClassKey) + "\\Stale"), nullptr);
  ExpectRegisteredFrom(folders, copy);
}

TEST(Registration, UnregServerRemovesEverythingButTheRoots) {
  Folders folders;
  ASSERT_EQ(RunToEnd({"/RegServer"}, folders.Env()).exitStatus, 0);
  ProcessResult result = RunToEnd({"-unregserver"}, folders.Env());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  std::vector<std::string> keys;
  // The hive outlives the loop: its keys are pointers into it.
  registry::RegistryHive hive = ReadHive(folders);
  for (const registry::RegistryKey* key : hive.Keys()) keys.push_back(key->path);
  // The comparison covers the whole list and its order: one leftover subkey, such as one below
  // CLSID, would make it fail.
  EXPECT_EQ(keys, (std::vector<std::string>{"AppID", "CLSID", "TypeLib"}));
  EXPECT_FALSE(Exists(folders.ServicePath()));
  EXPECT_EQ(RegisteredTypeLibraryFile(folders.data), std::nullopt);
}

// Four instances of the built program register beside a copy in another folder. Which of the two
// paths ends up in the file depends on timing, so the test asks only that the keys exist, not what
// they hold.
TEST(Registration, TwoRegistrationsAtOnceLeaveAWholeFile) {
  Folders folders;
  std::string copy = CopyProgram(folders.root + "/second");
  // Each process registers in three separate updates of the file; running them side by side
  // interleaves those updates.
  std::vector<std::unique_ptr<RunningInstance>> instances;
  // All four are started before any is waited for, and the copy runs while they may still be busy.
  // Waiting inside this loop would put the registrations one after another and test nothing.
  for (int i = 0; i < 4; ++i)
    instances.push_back(std::make_unique<RunningInstance>(std::vector<std::string>{"/RegServer"}, folders.Env()));
  ProcessResult other = RunProgramToEnd(copy, {"/RegServer"}, folders.Env());
  EXPECT_EQ(other.exitStatus, 0) << other.standardError;
  for (auto& instance : instances) {
    // Starts at -1 so that a status left unset cannot pass for a successful exit.
    int status = -1;
    ASSERT_TRUE(instance->WaitForExit(&status));
    EXPECT_EQ(status, 0);
  }
  registry::RegistryHive hive = ReadHive(folders);
  for (const char* key : {"AppID\\Quorvane.EXE", "Quorvane.CTestATL.1", "Quorvane.CTestATL\\CurVer", kClassKey,
                          "CLSID\\{B673B36B-EBB9-11D4-A864-0080C8F7C662}\\LocalServer32", kTypeLibKey})
    EXPECT_NE(hive.Find(key), nullptr) << key;
}

TEST(Registration, ABrokenLineInAKeyOfOursStopsItsChange) {
  Folders folders;
  const std::string brokenLine = "@=\"unterminated";
  // CurVer is a key that registration has to write. The file is plain text with bare newlines
  // here, while the program writes UTF-16 with CRLF line ends.
  WriteTextFile(
      folders.RegistryPath(),
      "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\Quorvane.CTestATL\\CurVer]\n" + brokenLine + "\n");
  // Decodes the file afresh at each call and drops the carriage returns, so the broken line is
  // found whether the file was left as it was or rewritten.
  auto brokenLineKept = [&] {
    std::string text, error;
    EXPECT_TRUE(registry::DecodeRegistryText(ReadTextFile(folders.RegistryPath()), &text, &error)) << error;
    std::erase(text, '\r');
    return text.find("[HKEY_CLASSES_ROOT\\Quorvane.CTestATL\\CurVer]\n" + brokenLine + "\n") != std::string::npos;
  };
  ProcessResult result = RunToEnd({"/RegServer"}, folders.Env());
  EXPECT_NE(result.exitStatus, 0);
  // The class's change fails on the line it cannot read, and nothing after it is registered.
  EXPECT_NE(result.standardError.find(folders.RegistryPath() + ": line "), std::string::npos) << result.standardError;
  EXPECT_NE(result.standardError.find("HKEY_CLASSES_ROOT\\Quorvane.CTestATL\\CurVer"), std::string::npos)
      << result.standardError;
  // One newline means one message: the first failure is reported and no later step adds a second.
  EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1) << result.standardError;
  EXPECT_TRUE(brokenLineKept());
  // The broken line lies under Quorvane.CTestATL, yet the class key under CLSID must be missing
  // too: the class's change is dropped whole, not just the part that met the line.
  EXPECT_EQ(ReadHive(folders).Find(kClassKey), nullptr);
  EXPECT_FALSE(Exists(folders.ServicePath()));
  // Unregistration cannot change it either, and says so.
  result = RunToEnd({"/UnregServer"}, folders.Env());
  EXPECT_NE(result.exitStatus, 0);
  EXPECT_TRUE(brokenLineKept());
}

// The counterpart of the test before: the same unterminated value, but under a key that
// registration does not write, must not stop it.
TEST(Registration, ABrokenLineInSomeoneElsesKeyIsKeptAndRegistrationGoesOn) {
  Folders folders;
  WriteTextFile(folders.RegistryPath(),
                "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\Mine]\n@=\"unterminated\n");
  ProcessResult result = RunToEnd({"/RegServer"}, folders.Env());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  ExpectRegisteredFrom(folders, fs::canonical(QUORVANE_BINARY).string());
  std::string text, error;
  ASSERT_TRUE(registry::DecodeRegistryText(ReadTextFile(folders.RegistryPath()), &text, &error)) << error;
  // The line went in with a bare newline and comes back with CRLF, so the file was rewritten and
  // the unreadable text carried over unchanged.
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\Mine]\r\n@=\"unterminated\r\n"), std::string::npos) << text;
}

TEST(Registration, RegistrationsAndUnregistrationsAtOnceTakeTurns) {
  Folders folders;
  std::vector<std::unique_ptr<RunningInstance>> instances;
  // Even numbers register and odd ones unregister, four of each, all started before the first
  // wait.
  for (int i = 0; i < 8; ++i)
    instances.push_back(std::make_unique<RunningInstance>(
        std::vector<std::string>{i % 2 ? "/UnregServer" : "/RegServer"}, folders.Env()));
  for (auto& instance : instances) {
    int status = -1;
    ASSERT_TRUE(instance->WaitForExit(&status));
    // An unregistration may run first or follow another one, so it must also succeed when there is
    // nothing to remove.
    EXPECT_EQ(status, 0);
  }
  // Whichever ran last, its work is whole: the class, its activation file and the type library
  // are all there or all gone.
  registry::RegistryHive hive = ReadHive(folders);
  // The outcome is not fixed, so the class key decides which of the two states to expect, and the
  // other traces must match it.
  bool registered = hive.Find(kClassKey) != nullptr;
  EXPECT_EQ(hive.Find("AppID\\Quorvane.EXE") != nullptr, registered);
  EXPECT_EQ(hive.Find(kTypeLibKey) != nullptr, registered);
  EXPECT_EQ(Exists(folders.ServicePath()), registered);
  EXPECT_EQ(RegisteredTypeLibraryFile(folders.data).has_value(), registered);
}

TEST(Registration, TemporaryFilesOfAKilledRegistrationAreRemovedByTheNext) {
  Folders folders;
  // Each leftover has the full name of a file that registration writes, followed by a dot and six
  // characters.
  std::string leftovers[] = {folders.ServicePath() + ".Xy12Zw", folders.RegistryPath() + ".aB3dE9"};
  for (const std::string& leftover : leftovers) WriteTextFile(leftover, "half");
  ASSERT_EQ(RunToEnd({"/RegServer"}, folders.Env()).exitStatus, 0);
  for (const std::string& leftover : leftovers) EXPECT_FALSE(Exists(leftover)) << leftover;
  ExpectRegisteredFrom(folders, fs::canonical(QUORVANE_BINARY).string());
}

TEST(Registration, AnInstalledProgramFindsItsTypeLibraryInItsPrefix) {
  Folders folders;
  std::string prefix = folders.root + "/prefix";
  // No library is copied beside the program, so the search has to go on from bin to share/quorvane
  // in the same prefix.
  std::string program = CopyProgram(prefix + "/bin", false);
  fs::create_directories(prefix + "/share/quorvane");
  fs::copy_file(std::string(QUORVANE_BINARY) + ".tlb", prefix + "/share/quorvane/quorvane.tlb");
  ProcessResult result = RunProgramToEnd(program, {"/RegServer"}, folders.Env());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(RegisteredTypeLibraryFile(folders.data), prefix + "/share/quorvane/quorvane.tlb");
  // HELPDIR is the type library's folder, not the program's. The two differ only in this layout;
  // with the library beside the program they are the same.
  EXPECT_EQ(ReadHive(folders).GetString(std::string(kTypeLibKey) + "\\HELPDIR", ""), prefix + "/share/quorvane");
  result = RunProgramToEnd(program, {"/UnregServer"}, folders.Env());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(ReadHive(folders).Find(kTypeLibKey), nullptr);
}

TEST(Registration, TheTypeLibraryIsValidIntrospectionForTheBusTools) {
  std::string library = std::string(QUORVANE_SOURCE_DIR) + "/res/quorvane.tlb";
  std::string folder = MakeTempFolder("codegen");
  // xmllint checks the file against the D-Bus introspection DTD, and gdbus-codegen must be able to
  // generate C code from it. Both tools and the DTD at that path have to be installed, or the test
  // fails.
  std::vector<std::vector<std::string>> commands = {
      {"xmllint", "--noout", "--dtdvalid", "/usr/share/xml/dbus-1/introspect.dtd", library},
      {"gdbus-codegen", "--output-directory", folder, "--generate-c-code", "typelib", library},
  };
  for (const auto& command : commands) {
    // The array borrows the words' buffers, which live in commands until the loop ends. GLib wants
    // pointers that are not const and a null pointer at the end.
    std::vector<gchar*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<gchar*>(word.c_str()));
    argv.push_back(nullptr);
    gchar* errors = nullptr;
    gint status = -1;
    GError* error = nullptr;
    // A true result says only that the tool was started and waited for. Whether it succeeded is in
    // status, which is checked separately below.
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &errors,
                             &status, &error))
        << command[0] << ": " << (error ? error->message : "");
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << command[0] << ": " << errors;
    g_free(errors);
  }
  // The name comes from the "typelib" prefix given to --generate-c-code.
  EXPECT_TRUE(Exists(folder + "/typelib.h"));
}

// Unlike a broken line in the class's own keys, a missing type library does not undo the rest: the
// class and the activation file stay, while the exit status and a single line of error text tell
// of the failure.
TEST(Registration, WithoutATypeLibraryTheScriptsAreWrittenAndTheFailureSaid) {
  Folders folders;
  std::string program = CopyProgram(folders.root + "/bare", false);
  ProcessResult result = RunProgramToEnd(program, {"/RegServer"}, folders.Env());
  EXPECT_NE(result.exitStatus, 0);
  EXPECT_NE(result.standardError.find(program + ".tlb"), std::string::npos) << result.standardError;
  EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1) << result.standardError;
  registry::RegistryHive hive = ReadHive(folders);
  EXPECT_EQ(Default(hive, std::string(kClassKey) + "\\LocalServer32"), program);
  EXPECT_EQ(Default(hive, "AppID\\{B673B369-EBB9-11D4-A864-0080C8F7C662}"), "Quorvane");
  EXPECT_EQ(hive.Find(kTypeLibKey), nullptr);
  EXPECT_TRUE(Exists(folders.ServicePath()));
}

TEST(Registration, APathWithQuotesAndBlanksIsKeptExactly) {
  // Also a path beyond ASCII, which the registry file carries as UTF-16.
  for (const char* name : {"/it's a \"b\\c\" $x", "/Ünïcødé"}) {
    // New folders for each name, so the second path cannot pass on what the first registration
    // left.
    Folders folders;
    std::string program = CopyProgram(folders.root + name);
    ProcessResult result = RunProgramToEnd(program, {"/RegServer"}, folders.Env());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    // Backslashes and double quotes are escaped in a registry file, so b\c is stored there as
    // b\\c. The path must come back exact from the registry and from the activation command alike.
    ExpectRegisteredFrom(folders, program);
    result = RunProgramToEnd(program, {"/UnregServer"}, folders.Env());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(ReadHive(folders).Find(kClassKey), nullptr);
  }
}

TEST(Registration, TheSwitchIsTheLastBareWordAfterADashOrSlash) {
  struct Case {
    std::vector<std::string> arguments;
    bool registered;  // the class is registered afterwards (after a registration beforehand)
  } cases[] = {
      {{"/RegServer"}, true},    {{"-regserver"}, true},    {{"/x", "/RegServer"}, true},
      {{"-unregserver"}, false}, {{"/UNREGSERVER"}, false}, {{"/x", "-UnregServer"}, false},
  };
  for (const Case& c : cases) {
    Folders folders;
    // A case that expects no class begins with a registration, since otherwise its absence would
    // prove nothing. The other cases begin with an empty folder for the same reason.
    if (!c.registered) {
      ASSERT_EQ(RunToEnd({"/RegServer"}, folders.Env()).exitStatus, 0);
    }
    ProcessResult result = RunToEnd(c.arguments, folders.Env());
    EXPECT_EQ(result.exitStatus, 0) << c.arguments.back() << ": " << result.standardError;
    EXPECT_EQ(ReadHive(folders).Find(kClassKey) != nullptr, c.registered) << c.arguments.back();
  }
}

TEST(Registration, ASwitchThatIsNotTheLastBareWordStartsAWindow) {
  TestHttpServer server;
  // The page's path is spelled like the switch. As an argument it is a whole URL that only ends in
  // /RegServer, so it must be opened as an address.
  server.Page("/RegServer", "<html><head><title>Page Named RegServer</title></head><body>x</body></html>");
  struct Case {
    std::vector<std::string> arguments;
    std::string caption;
  } cases[] = {
      {{"/RegServer", "x"}, "Quorvane"},
      {{server.Url("/RegServer")}, "Page Named RegServer"},
  };
  for (const Case& c : cases) {
    Folders folders;
    // Passes only the data folder and not Env(), which empties DISPLAY: these cases have to show a
    // window.
    RunningInstance instance(c.arguments, {{"XDG_DATA_HOME", folders.data}});
    // Waiting for the window comes first. Checked earlier, the files could be absent merely
    // because the program had not yet got that far.
    EXPECT_TRUE(instance.WaitForWindow(c.caption, server)) << c.arguments[0];
    EXPECT_FALSE(Exists(folders.RegistryPath())) << c.arguments[0];
    EXPECT_FALSE(Exists(folders.ServicePath())) << c.arguments[0];
  }
}
