#include "registry_file.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_home.h"

using registry::RegistryHive;

namespace {
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";
}

TEST(RegistryFile, WritesTheExportFormatWithEscapes) {
  RegistryHive hive("HKEY_CLASSES_ROOT");
  hive.SetDefault("A\\B", "C:\\path \"quoted\"");
  hive.SetString("A\\B", "Name \"x\"", "v");
  hive.Create("Empty");
  std::string text, error;
  ASSERT_TRUE(hive.Serialize(&text, &error)) << error;
  EXPECT_EQ(text, std::string(kHeader) +
                      "[HKEY_CLASSES_ROOT\\A]\n\n"
                      "[HKEY_CLASSES_ROOT\\A\\B]\n@=\"C:\\\\path \\\"quoted\\\"\"\n\"Name \\\"x\\\"\"=\"v\"\n\n"
                      "[HKEY_CLASSES_ROOT\\Empty]\n\n");
  RegistryHive read("HKEY_CLASSES_ROOT");
  ASSERT_TRUE(read.Parse(text, &error)) << error;
  EXPECT_EQ(read.GetString("a\\b", ""), "C:\\path \"quoted\"");  // keys compare without case
  EXPECT_EQ(read.GetString("A\\B", "name \"X\""), "v");
}

TEST(RegistryFile, KeepsValuesOfOtherTypesAsWritten) {
  std::string text = std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"D\"=dword:00000001\n\n";
  RegistryHive hive("HKEY_CLASSES_ROOT");
  std::string error, written;
  ASSERT_TRUE(hive.Parse(text, &error)) << error;
  EXPECT_EQ(hive.GetString("K", "D"), std::nullopt);
  ASSERT_TRUE(hive.Serialize(&written, &error));
  EXPECT_EQ(written, text);
}

TEST(RegistryFile, ReadsWhatRegistryEditorsWrite) {
  // A byte order mark, CRLF line ends, comments and spaces around lines.
  std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n; note\r\n  [HKEY_CLASSES_ROOT\\K]  \r\n@=\"v\"\r\n";
  RegistryHive hive("HKEY_CLASSES_ROOT");
  std::string error;
  ASSERT_TRUE(hive.Parse(text, &error)) << error;
  EXPECT_EQ(hive.GetString("K", ""), "v");
}

TEST(RegistryFile, ParseErrorsNameTheirLine) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"REGEDIT4\n", "line 1: the first line is not \"Windows Registry Editor Version 5.00\""},
      {std::string(kHeader) + "@=\"v\"\n", "line 3: a value before the first key"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K\n", "line 3: a key line does not end in \"]\""},
      {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\K]\n", "line 3: a key outside HKEY_CLASSES_ROOT"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT]\n", "line 3: values of the root key are not supported"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"N\"=\"open\n",
       "line 4: an unterminated or badly escaped string"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"N\"=\"a\\x\"\n",
       "line 4: an unterminated or badly escaped string"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"N\"\n", "line 4: \"=\" expected after the value name"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"N=\"v\"\n", "line 4: \"=\" expected after the value name"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n@=\n", "line 4: a value without data"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n@=12\n", "line 4: a value of no known type"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\ngarbage\n", "line 4: neither a key nor a value"},
  };
  for (const Case& c : cases) {
    RegistryHive hive("HKEY_CLASSES_ROOT");
    std::string error;
    EXPECT_FALSE(hive.Parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(hive.Keys().empty());
  }
}

TEST(RegistryFile, RefusesALineBreakItCannotStore) {
  RegistryHive hive("HKEY_CLASSES_ROOT");
  hive.SetDefault("K", "two\nlines");
  std::string text, error;
  EXPECT_FALSE(hive.Serialize(&text, &error));
  EXPECT_NE(error.find("line break"), std::string::npos);
}

TEST(RegistryFile, UpdatesLeaveABrokenFileUntouched) {
  std::string path = MakeTempFolder("reg") + "/sub/HKEY_CLASSES_ROOT.reg";
  std::string broken = std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\ngarbage\n";
  WriteTextFile(path, broken);
  std::string error;
  bool called = false;
  EXPECT_FALSE(registry::UpdateRegistryFile(
      path, "HKEY_CLASSES_ROOT", [&](RegistryHive&) { called = true; }, &error));
  EXPECT_FALSE(called);
  EXPECT_EQ(error, path + ": line 4: neither a key nor a value");
  EXPECT_EQ(ReadTextFile(path), broken);
}

TEST(RegistryFile, ConcurrentUpdatesLoseNothing) {
  std::string path = MakeTempFolder("reg") + "/HKEY_CLASSES_ROOT.reg";
  std::vector<std::thread> writers;
  constexpr int kWriters = 8;
  for (int i = 0; i < kWriters; ++i)
    writers.emplace_back([&path, i] {
      std::string error;
      EXPECT_TRUE(registry::UpdateRegistryFile(
          path, "HKEY_CLASSES_ROOT", [i](RegistryHive& hive) { hive.SetDefault("Key" + std::to_string(i), "v"); },
          &error))
          << error;
    });
  for (auto& writer : writers) writer.join();
  RegistryHive hive("HKEY_CLASSES_ROOT");
  std::string error;
  ASSERT_TRUE(registry::ReadRegistryFile(path, &hive, &error)) << error;
  EXPECT_EQ(hive.Keys().size(), size_t(kWriters));
}
